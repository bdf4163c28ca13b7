// The prompter's commands over an in-memory library: adding text to a script (cleaning, the words already there,
// one blank line, marks kept on their characters, a failed save), and the resource and symbol behind a mark.
#include "PrompterLibrary.h"
#include "prompter/PrompterCommands.h"
#include "services/StatusLine.h"
#include "services/StoreLibrary.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs the commands that add text to a script, and look up the file behind a mark, against a real
// store, and records what they tell the user. Status messages arrive through the status line's
// signal and notices through the commands object's own signal, and both land in one record that
// table tests empty before each case. The store's saved signal is counted apart from these, so
// that a change in memory can be told from a change written. Commands are built anew where a test
// asks for them, while the status line, the store and the meeting last for the whole test.
struct Shown {
    std::vector<std::pair<QString, StatusMessage::Kind>> statuses;
    std::vector<QString> notices; // "symbol|text|tint|seconds"
};

// The commands over the status line and the test's library (its meeting not yet saved, so that a save shows as
// the store's `saved`).
class PrompterCommandsTest : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:1"), QStringLiteral("Design review")));
        // The plain pointer has to be taken before the next line hands the store over; after that
        // `store` must not be used, and tests reach the store through `db` or `library`.
        db = store.get();
        library = std::make_unique<StoreLibrary>(std::move(store));
        saved = std::make_unique<QSignalSpy>(db, &MeetingStore::saved);
        QObject::connect(&status, &StatusLine::statusPosted,
                         [this] { shown.statuses.emplace_back(status.status().text, status.status().kind); });
    }

    // Fresh commands saving through `over` (the test's library when none), their island notices kept in `shown`.
    PrompterCommands& commands(LibraryServicing* over = nullptr)
    {
        // Assigning here destroys the previous commands together with their connection, so a
        // reference returned by an earlier call is dead from this point.
        made = std::make_unique<PrompterCommands>(PrompterCommands::Inputs{.status = &status, .library = over ? over : library.get()});
        QObject::connect(made.get(), &PrompterCommands::noticeWanted,
                         [this](const QString& symbol, const QString& text, const QString& tint, double seconds) {
                             // One joined string lets a test check a whole notice with a single
                             // comparison. QString::number writes 2.0 as "2", which is why the
                             // expected strings end in "|2".
                             shown.notices.push_back(symbol + QLatin1Char('|') + text + QLatin1Char('|') + tint +
                                                     QLatin1Char('|') + QString::number(seconds));
                         });
        return *made;
    }

    // Members are destroyed in reverse order, so `made` goes first, while the status line and
    // library whose addresses it was given still exist.
    StatusLine status;
    MeetingStore* db = nullptr;
    std::unique_ptr<StoreLibrary> library;
    std::unique_ptr<QSignalSpy> saved;
    Shown shown;
    std::unique_ptr<PrompterCommands> made;
};

} // namespace

TEST_F(PrompterCommandsTest, AddingCleansTheTextAndAppendsItAfterExactlyOneBlankLine)
{
    struct Case {
        const char* name;
        QString script, text, expected;
    };
    const Case cases[] = {
        {"an empty script takes the text alone", "", "Ask about pricing", "Ask about pricing"},
        {"a stamp at the very start is dropped", "", "9:41 AM \u2014 Ask about pricing", "Ask about pricing"},
        {"a two-digit hour in the afternoon", "", "12:05 PM \u2014 Next steps", "Next steps"},
        {"a stamp behind white space stays", "", "  9:41 AM \u2014 Ask", "9:41 AM \u2014 Ask"},
        {"\\r\\n becomes \\n inside the text", "", "one\r\ntwo", "one\ntwo"},
        {"after a script, one blank line", "Hello", "Close", "Hello\n\nClose"},
        {"trailing blank lines of the script go", "Hello\n\n\n  \n", "Close", "Hello\n\nClose"},
        {"a script of white space only is replaced", " \n\t", "Close", "Close"},
        {"the script's leading white space stays", "\n  Hello", "Close", "\n  Hello\n\nClose"},
    };
    for (const Case& c : cases) {
        meeting->setScript(c.script);
        shown = {};
        // Cleared after setScript and before the command, so that the count of 1 below belongs to
        // the command alone; all the cases share one meeting and one spy.
        saved->clear();
        PrompterCommands& prompter = commands();
        EXPECT_TRUE(prompter.addToTeleprompter(c.text, meeting)) << c.name;
        EXPECT_EQ(meeting->script(), c.expected) << c.name;
        ASSERT_EQ(shown.statuses.size(), 1u) << c.name;
        EXPECT_EQ(shown.statuses[0].first, QStringLiteral("Added to teleprompter")) << c.name;
        EXPECT_EQ(shown.statuses[0].second, StatusMessage::Kind::ok) << c.name;
        EXPECT_EQ(shown.notices, std::vector<QString>{QStringLiteral("text.badge.plus|Added to the teleprompter|island.link|2")}) << c.name;
        EXPECT_EQ(saved->count(), 1) << c.name << ": saved";
    }
}

TEST_F(PrompterCommandsTest, TextWhoseWordsStandInTheScriptIsNotAddedAgain)
{
    meeting->setScript(QStringLiteral("Welcome everyone.\n\nAsk about   the\nPRICING tiers today\n"));
    // Words are compared without regard to case, and with any run of white space equal to one
    // space: "ask about the pricing" matches across the three spaces and the line break before
    // "PRICING". The third text matches only once its stamp has been taken off.
    const QString present[] = {QStringLiteral("ask about the pricing"), QStringLiteral("  pricing\n\ntiers  "),
                               QStringLiteral("9:41 AM \u2014 Welcome everyone.")};
    for (const QString& text : present) {
        shown = {};
        PrompterCommands& prompter = commands();
        EXPECT_FALSE(prompter.addToTeleprompter(text, meeting)) << text.toStdString();
        // The loosened form serves the comparison only; the script keeps its spacing, capitals and
        // final newline.
        EXPECT_EQ(meeting->script(), QStringLiteral("Welcome everyone.\n\nAsk about   the\nPRICING tiers today\n"));
        ASSERT_EQ(shown.statuses.size(), 1u);
        EXPECT_EQ(shown.statuses[0].first, QStringLiteral("Already in teleprompter"));
        EXPECT_EQ(shown.statuses[0].second, StatusMessage::Kind::neutral);
        EXPECT_EQ(shown.notices,
                  std::vector<QString>{QStringLiteral("text.badge.checkmark|Already in the teleprompter|island.muted|2")});
    }
    EXPECT_EQ(saved->count(), 0) << "nothing saved";
}

TEST_F(PrompterCommandsTest, EmptyTextChangesAndShowsNothing)
{
    meeting->setScript(QStringLiteral("Hello"));
    LogCapture log;
    PrompterCommands& prompter = commands();
    // Four ways to end up with nothing: a null string, white space, a stamp with no words after
    // it, and a bare line ending. The third shows that emptiness is judged after cleaning, not
    // before.
    for (const QString& text : {QString(), QStringLiteral(" \n\t "), QStringLiteral("9:41 AM \u2014 "), QStringLiteral("\r\n")}) {
        EXPECT_FALSE(prompter.addToTeleprompter(text, meeting));
        // The text is a good one here, so the refusal can only come from the null meeting.
        EXPECT_FALSE(prompter.addToTeleprompter(QStringLiteral("Hi"), nullptr)) << "no meeting";
    }
    EXPECT_EQ(meeting->script(), QStringLiteral("Hello"));
    EXPECT_TRUE(shown.statuses.empty());
    EXPECT_TRUE(shown.notices.empty());
    EXPECT_EQ(saved->count(), 0) << "nothing saved";
}

TEST_F(PrompterCommandsTest, TheQuickNoteStampRoundTripsInEveryLocale)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end,
    // or later tests would run under fa_IR. The checks in the loop are EXPECT, not ASSERT, so a
    // mismatch still reaches the restoring line.
    const QLocale before;
    for (const char* name : {"en_US", "de_DE", "ar_EG", "ja_JP", "fa_IR"}) {
        QLocale::setDefault(QLocale(QLatin1String(name)));
        const QString stamp = PrompterCommands::quickNoteStamp(QTime(21, 7));
        // 21:07 gives hour 21 - 12 = 9 without a leading zero and the minute padded to two digits.
        // Digits and AM/PM must not follow the locale, as Arabic and Persian ones would use other
        // digits.
        EXPECT_EQ(stamp, QStringLiteral("9:07 PM \u2014 ")) << name;
        EXPECT_EQ(PrompterCommands::cleaned(stamp + QStringLiteral("Send the deck")), QStringLiteral("Send the deck")) << name;
    }
    QLocale::setDefault(before);
}

TEST_F(PrompterCommandsTest, MarksKeepTheirCharactersWhenTextIsAdded)
{
    // "Hello world" with a highlight over "world" and a link over the trailing blank lines.
    meeting->setScript(QStringLiteral("Hello world\n\n\n"));
    // "Hello world" fills positions 0 to 10 and the three newlines 11 to 13. The trailing newlines
    // are cut at 11, so the link's 8 characters from 6 shrink to 5, and the mark at 12 has nothing
    // left and is dropped. Left uncut, the link would cover "world\n\nC" in the new script.
    const ScriptSpan word = ScriptSpan::make(6, 5);
    const ScriptSpan intoTail = ScriptSpan::make(6, 8, {{ScriptSpan::Kind::link, QStringLiteral("https://example.com")}});
    const ScriptSpan inTail = ScriptSpan::make(12, 2);
    meeting->setSpans({word, intoTail, inTail});
    PrompterCommands& prompter = commands();
    ASSERT_TRUE(prompter.addToTeleprompter(QStringLiteral("Close"), meeting));
    EXPECT_EQ(meeting->script(), QStringLiteral("Hello world\n\nClose"));
    const std::vector<ScriptSpan> spans = meeting->spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(meeting->script().mid(spans[0].start, spans[0].length), QStringLiteral("world"));
    EXPECT_EQ(meeting->script().mid(spans[1].start, spans[1].length), QStringLiteral("world")) << "cut at the old end";
    EXPECT_EQ(spans[1].kind, ScriptSpan::Kind::link);
}

TEST_F(PrompterCommandsTest, AFailedSaveShowsAnErrorAndNoSuccess)
{
    // A library in a file, whose write lock another process holds.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("locked")));
    MeetingStore::Options options;
    options.supportFolder = dir.filePath(QStringLiteral("locked"));
    options.autosave = false;
    options.busyTimeoutMs = 0; // fail at once instead of waiting
    StoreLibrary locked(std::make_unique<MeetingStore>(options));
    Meeting* meeting = locked.meetingStore()->insert(
        std::make_unique<Meeting>(QStringLiteral("event:1"), QString(), QStringLiteral("Design review"), MeetingSource::panel));
    // Saved before the lock is taken, so the file exists and the added text is the only change
    // pending later.
    ASSERT_TRUE(locked.meetingStore()->save());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(locked.meetingStore()->storePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // SQLite locks by connection, so a second one in the same process stands in for another
    // process. BEGIN IMMEDIATE takes the write lock at once, without having to write anything.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    PrompterCommands& prompter = commands(&locked);
    // The result says whether the text went into the script, not whether it reached the disk;
    // callers learn of the failed save from the status line.
    EXPECT_TRUE(prompter.addToTeleprompter(QStringLiteral("Ask about pricing"), meeting)) << "the text is in the script";
    EXPECT_EQ(meeting->script(), QStringLiteral("Ask about pricing"));
    EXPECT_TRUE(locked.meetingStore()->hasChanges()) << "the change stays pending";
    ASSERT_EQ(shown.statuses.size(), 1u);
    EXPECT_EQ(shown.statuses[0].second, StatusMessage::Kind::error);
    EXPECT_TRUE(shown.notices.empty()) << "never \"Added to the teleprompter\"";
    // "Ask about pricing" is 3 + 1 + 5 + 1 + 7 = 17 characters. The line is logged even though the
    // save fails.
    EXPECT_TRUE(log.contains(QStringLiteral("prompter: 17 chars \u2192 teleprompter of Design review")));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(PrompterCommandsTest, AMarksResourceAndSymbolComeFromTheMeetingsFiles)
{
    // The store takes the resource over and gives back a plain pointer; setMeeting then ties it to
    // the meeting, through which the lookup finds it.
    auto add = [this](Resource::Kind kind, const char* name) {
        Resource* r = db->insert(std::make_unique<Resource>(kind, QLatin1String(name), QLatin1String(name), 10));
        r->setMeeting(meeting);
        return r;
    };
    Resource* video = add(Resource::Kind::video, "demo.mov");
    Resource* image = add(Resource::Kind::image, "board.png");
    Resource* doc = add(Resource::Kind::document, "deck.pdf");
    Resource* odd = add(Resource::Kind::document, "odd.bin");
    // A stored kind that is not among the known ones must still give a symbol, the plain
    // document's.
    odd->setKindRaw(QStringLiteral("spreadsheet"));
    using K = ScriptSpan::Kind;
    struct Case {
        ScriptSpan::Attachment attachment;
        Resource* resource;
        const char* symbol;
    };
    // A file is found by its id, also in lower case, but the form in braces is refused although
    // QUuid itself can read it. An id that matches no file gives a null resource and still the
    // document symbol. The last row carries a real file's id under the link kind, and the kind
    // decides: no resource is looked up.
    const Case cases[] = {
        {{K::file, video->idText()}, video, "film.fill"},
        {{K::file, image->idText().toLower()}, image, "photo.fill"},
        {{K::file, doc->idText()}, doc, "doc.fill"},
        {{K::file, odd->idText()}, odd, "doc.fill"},
        {{K::file, QStringLiteral("not-a-uuid")}, nullptr, "doc.fill"},
        {{K::file, QLatin1Char('{') + video->idText() + QLatin1Char('}')}, nullptr, "doc.fill"},
        {{K::file, QUuid::createUuid().toString(QUuid::WithoutBraces)}, nullptr, "doc.fill"},
        {{K::link, video->idText()}, nullptr, "link"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrompterCommands::resource(c.attachment, meeting), c.resource) << c.attachment.target.toStdString();
        EXPECT_EQ(PrompterCommands::symbol(c.attachment, meeting), QLatin1String(c.symbol)) << c.attachment.target.toStdString();
    }
    EXPECT_EQ(PrompterCommands::symbol(K::highlight, QString(), meeting), QStringLiteral("highlighter"));
    EXPECT_EQ(PrompterCommands::resource({K::file, video->idText()}, nullptr), nullptr);
}

TEST(PrompterPaces, StepRoundFromSlowToFast)
{
    // The steps form a ring, so repeated calls reach every pace and come back to the first.
    EXPECT_EQ(PrompterCommands::nextPace(PrompterPace::slow), PrompterPace::normal);
    EXPECT_EQ(PrompterCommands::nextPace(PrompterPace::normal), PrompterPace::fast);
    EXPECT_EQ(PrompterCommands::nextPace(PrompterPace::fast), PrompterPace::slow);
}
