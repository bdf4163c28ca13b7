// Values computed from the stored fields: prompts, flags, ticked tasks, names, file labels, meeting labels.
#include "LibraryFixture.h"

#include "base/DateFormat.h"
#include "preferences/DisplayLabels.h"
#include "base/TimeSource.h"

namespace {
// Builds a meeting outside any store. The key is the parameter because its prefix or suffix
// decides several of the flags below.
Meeting plain(const QString& key = QStringLiteral("event:1"))
{
    return Meeting(key, QString(), QStringLiteral("T"), MeetingSource::panel);
}
} // namespace

TEST(Derived, PromptsAreTheScriptsParagraphs)
{
    struct Case { const char* script; QStringList prompts; };
    // A line that is empty or holds just spaces and tabs ends a paragraph, and a run of such lines
    // counts as one break, so no empty prompt appears. Trimming touches the outer ends of a
    // paragraph alone: in the fifth case "first" loses its indent, while the two lines after it
    // keep theirs.
    const Case cases[] = {
        {"", {}},
        {"One\n\n\n\nTwo", {"One", "Two"}},
        {"One\n \t \nTwo", {"One", "Two"}},
        {"\n\n  \nOne\n\n", {"One"}},
        {"  first\n    indented\n  last  \n\nnext", {"first\n    indented\n  last", "next"}},
        {"a\nb\n\nc", {"a\nb", "c"}},
    };
    for (const Case& c : cases) {
        Meeting m = plain();
        m.setScript(QString::fromUtf8(c.script));
        EXPECT_EQ(m.prompts(), c.prompts) << c.script;
    }
}

TEST(Derived, RecordingQuickMeetAndSampleFlags)
{
    Meeting m = plain();
    // A transcript and a summary are set first to show that they do not count as a recording by
    // themselves.
    m.setTranscriptFilename(QStringLiteral("t.json"));
    m.setSummaryJSON(QStringLiteral("{}"));
    EXPECT_FALSE(m.hasRecording());
    m.setAudioFilename(QStringLiteral(""));
    EXPECT_TRUE(m.hasRecording()); // any value counts, also an empty text

    // A key starting with call: or link: makes a quick meet, but just while no calendar event is
    // attached: the same row turns false once it has an event id.
    Meeting call = plain(QStringLiteral("call:ABCDEF12"));
    EXPECT_TRUE(call.isQuickMeet());
    call.setCalendarEventID(QStringLiteral("ev"));
    EXPECT_FALSE(call.isQuickMeet());
    EXPECT_TRUE(plain(QStringLiteral("link:abc-defg-hij")).isQuickMeet());
    EXPECT_FALSE(plain(QStringLiteral("event:x")).isQuickMeet());

    EXPECT_TRUE(plain(SampleMeeting::key).isSample());
    // The flag compares the whole key, so a take of the sample is not itself the sample.
    EXPECT_FALSE(plain(SampleMeeting::key + QStringLiteral("#take-1")).isSample());
    EXPECT_TRUE(plain(QStringLiteral("event:x#take-12345678")).isTake());
}

using DerivedStored = LibraryFixture;

TEST_F(DerivedStored, OwnPreparationIgnoresPinsAndLinks)
{
    Meeting* m = meeting(QStringLiteral("event:1"));
    EXPECT_FALSE(m->hasOwnPrep());
    store->applyPins({PinnedResource{QStringLiteral("P1"), QStringLiteral("document"), QStringLiteral("Deck.pdf"), QStringLiteral("X.pdf"), 3}}, m);
    store->addLink(QUrl(QStringLiteral("https://example.com")), std::nullopt, m);
    EXPECT_FALSE(m->hasOwnPrep());
    m->setPreparationPrompt(QStringLiteral(" "));
    EXPECT_TRUE(m->hasOwnPrep()); // a prompt of spaces counts
    // Emptying the prompt brings the flag back to false; otherwise the screenshot below would
    // prove nothing.
    m->setPreparationPrompt(QStringLiteral(""));
    EXPECT_FALSE(m->hasOwnPrep());
    EXPECT_NE(store->addScreenshot(QImage(4, 4, QImage::Format_RGB32), m), nullptr);
    EXPECT_TRUE(m->hasOwnPrep());

    // A new meeting is needed, as the screenshot already makes the flag true on the first one.
    Meeting* scripted = meeting(QStringLiteral("event:2"));
    scripted->setScript(QStringLiteral("Say hi"));
    EXPECT_TRUE(scripted->hasOwnPrep());
}

TEST(Derived, ResolvedTasksAreStoredSorted)
{
    Meeting a = plain();
    Meeting b = plain();
    // The two meetings get the same titles in opposite order. Equal stored text means that order
    // alone never looks like a change.
    a.setResolvedTasks({QStringLiteral("zeta"), QStringLiteral("alpha")});
    b.setResolvedTasks({QStringLiteral("alpha"), QStringLiteral("zeta")});
    EXPECT_EQ(a.resolvedTasksJSON(), QStringLiteral("[\"alpha\",\"zeta\"]"));
    EXPECT_EQ(a.resolvedTasksJSON(), b.resolvedTasksJSON());
    EXPECT_EQ(a.resolvedTasks(), (std::set<QString>{QStringLiteral("alpha"), QStringLiteral("zeta")}));
    a.setResolvedTasks({});
    EXPECT_EQ(a.resolvedTasksJSON(), QStringLiteral("[]"));
    // Anything but an array of texts reads as an empty set. In ["x",2] the good entry is dropped
    // along with the bad one.
    for (const char* bad : {"", "{", "[1]", "{\"a\":1}", "[\"x\",2]"}) {
        a.setResolvedTasksJSON(QString::fromUtf8(bad));
        EXPECT_TRUE(a.resolvedTasks().empty()) << bad;
    }
    a.setResolvedTasksJSON(QStringLiteral("[\"x\",\"x\"]"));
    EXPECT_EQ(a.resolvedTasks().size(), 1u);
}

TEST(Derived, DisplayNames)
{
    struct Case { const char* email; std::optional<QString> name; const char* shown; };
    // A given name is shown as it stands, spaces included, unless it is empty or is itself an
    // address. Otherwise the part before the @ is split at dots, underscores and hyphens and each
    // piece is capitalised, so JOHN.smith becomes John Smith. Leading @ signs are passed over, and
    // a text without an @ is used whole.
    const Case cases[] = {
        {"ann@x.com", QStringLiteral("  Ann B "), "  Ann B "},
        {"mary.jane_o-neil@x.com", QStringLiteral("someone@x.com"), "Mary Jane O Neil"},
        {"JOHN.smith@x.com", std::nullopt, "John Smith"},
        {"@@bob@x.com", QStringLiteral(""), "Bob"},
        {"nodomain", std::nullopt, "Nodomain"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Person(QString::fromUtf8(c.email), c.name).displayName(), QString::fromUtf8(c.shown)) << c.email;
}

TEST(Derived, GuessedNames)
{
    struct Case { const char* email; const char* guess; };
    // A guess is stricter than displayName(): one unfit piece refuses the whole address, as the
    // "j" in j.smith does. Three pieces still pass, four do not. Accented letters may stand in a
    // name but do not count as its vowels: "dupré" passes by its u, "àèì" fails. The 15-letter
    // case has plain vowels, so its length is what refuses it.
    const Case cases[] = {
        {"anna@x.com", "Anna"},
        {"jo.de.la@x.com", "Jo De La"},
        {"élodie.dupré@x.com", "Élodie Dupré"},
        {"a.b.c.d@x.com", nullptr},            // four pieces
        {"j.smith@x.com", nullptr},            // a piece of one letter
        {"abcdefghijklmno@x.com", nullptr},    // 15 letters
        {"anna2@x.com", nullptr},              // a digit
        {"brr.anna@x.com", nullptr},           // a piece without a vowel
        {"àèì.anna@x.com", nullptr},           // only accented vowels
        {"support@x.com", nullptr},            // a role word
        {"anna.sales@x.com", nullptr},         // a role word as a piece
        {"no-reply@x.com", nullptr},           // pieces that spell a role word
        {"@x.com", nullptr},
    };
    for (const Case& c : cases) {
        const auto guess = Person(QString::fromUtf8(c.email)).guessedName();
        if (c.guess)
            EXPECT_EQ(guess, QString::fromUtf8(c.guess)) << c.email;
        else
            EXPECT_FALSE(guess) << c.email << " gave " << qPrintable(guess.value_or(QString()));
    }
}

TEST(Derived, FileExtensionsComeFromTheName)
{
    struct Case { const char* name; const char* label; };
    // What follows the last dot of the last path part counts, in capitals. In dir.x/file the dot
    // belongs to the folder, so there is no label.
    for (const Case& c : {Case{"deck.final.pdf", "PDF"}, Case{"README", ""}, Case{"photo.Jpeg", "JPEG"}, Case{"dir.x/file", ""}}) {
        // The stored name ends in .bin, so a label BIN would show that the wrong name was read.
        Resource r(Resource::Kind::document, QString::fromUtf8(c.name), QStringLiteral("STORED.bin"), 0);
        EXPECT_EQ(r.fileExtension(), QString::fromUtf8(c.label)) << c.name;
    }
}

TEST(Derived, MeetingLabelsFollowTheSharedClockAndHourFlag)
{
    ScopedVirtualTime time;
    // The labels depend on both the locale and the clock, so both are fixed here; the nullptr at
    // the end takes the locale setting back.
    DateFormat::setLocaleForTesting("en_GB");
    const QDateTime now(QDate(2026, 9, 4), QTime(12, 0));
    time.clock.setNow(now);
    Meeting m = plain();
    // Without a start the day label falls back on the creation: 12:00 less three hours gives "3h
    // ago", and there is no time label.
    m.setCreatedAt(now.addSecs(-3 * 3600));
    EXPECT_EQ(m.timeLabel(), QString());
    EXPECT_EQ(m.dayLabel(), QStringLiteral("3h ago"));
    m.setStartDate(QDateTime(QDate(2026, 9, 4), QTime(14, 5)));
    // The hour flag is shared by the whole process, so its value is kept and put back for the
    // tests that follow.
    const bool before = Clock::use24Hour();
    Clock::setUse24Hour(true);
    EXPECT_EQ(m.timeLabel(), QStringLiteral("14:05"));
    Clock::setUse24Hour(false);
    // The locale's text may hold a space or a narrow no-break space (U+202F) before the marker,
    // and the marker's letter case may vary. Both are evened out before comparing.
    EXPECT_EQ(m.timeLabel().toLower().remove(QChar(0x202F)).remove(QLatin1Char(' ')), QStringLiteral("2:05pm"));
    Clock::setUse24Hour(before);
    EXPECT_EQ(m.dayLabel(), QStringLiteral("Today"));
    EXPECT_EQ(m.recordedDayLabel(), QStringLiteral("Today"));
    Meeting take = plain(QStringLiteral("event:1#take-ABCDEF12"));
    take.setCreatedAt(now.addDays(-1));
    take.setStartDate(now);
    EXPECT_EQ(take.recordedAt(), now.addDays(-1)); // a take is dated by its creation
    EXPECT_EQ(take.recordedDayLabel(), QStringLiteral("Yesterday"));
    // A length of 0.4 seconds gives no label at all, not "0s".
    m.setDurationSeconds(0.4);
    EXPECT_FALSE(m.durationLabel());
    m.setDurationSeconds(1);
    EXPECT_EQ(m.durationLabel(), QStringLiteral("1s"));
    // Neither meeting has a link: the sample still reads as Google Meet, while the other falls
    // back on "In person".
    EXPECT_EQ(plain(SampleMeeting::key).platform(), QStringLiteral("Google Meet"));
    EXPECT_EQ(m.platform(), QStringLiteral("In person"));
    DateFormat::setLocaleForTesting(nullptr);
}
