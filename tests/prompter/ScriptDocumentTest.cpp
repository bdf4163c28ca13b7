// An editor tab's working copy of a script or notes on virtual time: typing saves once after the pause, leaving
// saves at once, marks save at once, stored marks are read before anything is painted, a change from elsewhere
// reaches the page, and the summary lines and the format bar's place.
#include "PrompterLibrary.h"
#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "prompter/Prompter.h"
#include "prompter/ScriptDocument.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Feeds an editor tab's document the text and marks its page would report, and checks when they
// reach the meeting and the store. Typed text is held in the document until the pause runs out on
// a virtual clock, the tab is left, or something else adds to the script; a new mark is written
// without waiting. The store's saved signal is counted to tell one write from several. Each test
// opens its document on a meeting that is already saved, and most clear the count first.
class ScriptDocumentTest : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:1"), QStringLiteral("Review")));
        // Saved before the spy exists, so storing the new meeting is not counted as a save by a
        // document.
        store->save();
        prompter = std::make_unique<Prompter>(Prompter::Inputs{.store = store.get()});
        saved = std::make_unique<QSignalSpy>(store.get(), &MeetingStore::saved);
    }

    // The meeting's key is set last, when the document already knows its prompter and whether it
    // shows notes or script. The tests rely on it being loaded on return, with no turn of the
    // clock.
    std::unique_ptr<ScriptDocument> open(bool notes)
    {
        auto doc = std::make_unique<ScriptDocument>();
        doc->setNotes(notes);
        doc->setPrompter(prompter.get());
        doc->setMeetingKey(meeting->key());
        return doc;
    }

    ScopedVirtualTime time;
    // Points at the store in the base class, which outlives this member because bases are
    // destroyed after members.
    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<QSignalSpy> saved;
};

// With no attachments given, the span counts as a highlight.
ScriptSpan highlight(int start, int length) { return ScriptSpan::make(start, length); }

} // namespace

TEST_F(ScriptDocumentTest, FiveKeysSaveOnceAfterThePauseAndLeavingSavesOnce)
{
    for (bool notes : {false, true}) {
        auto doc = open(notes);
        saved->clear();
        QString text;
        for (QChar c : QStringLiteral("Hello")) {
            text += c;
            doc->edited(text, {});
            // The keys come 200 ms apart, so a whole second passes with no save; the pause has to
            // be longer than the gap between two keys.
            time.clock.advance(200);
        }
        EXPECT_EQ(saved->count(), 0) << "still typing";
        EXPECT_EQ(notes ? meeting->notes() : meeting->script(), QString()) << "held until the pause ends";
        time.clock.advance(ScriptDocument::saveDelayMs);
        EXPECT_EQ(saved->count(), 1);
        EXPECT_EQ(notes ? meeting->notes() : meeting->script(), QStringLiteral("Hello"));

        doc->edited(QStringLiteral("Hello!"), {});
        time.clock.advance(100);
        doc->leave();
        EXPECT_EQ(saved->count(), 2) << "leaving saves at once";
        EXPECT_EQ(notes ? meeting->notes() : meeting->script(), QStringLiteral("Hello!"));
        // Long enough for the wait begun by "Hello!" to have run out, had leaving not cancelled
        // it.
        time.clock.advance(5000);
        EXPECT_EQ(saved->count(), 2) << "the cancelled pause saves nothing later";
        EXPECT_EQ(doc->saves(), 2);
    }
}

TEST_F(ScriptDocumentTest, MarksSaveAtOnceButNotWhenOnlyTheirIdsDiffer)
{
    meeting->setScript(QStringLiteral("Hello world"));
    meeting->setSpans({highlight(6, 5)});
    store->save();
    auto doc = open(false);
    saved->clear();
    doc->edited(QStringLiteral("Hello world"), {highlight(6, 5)}); // a fresh harvest: new ids, same marks
    EXPECT_EQ(saved->count(), 0);
    const QString before = meeting->spansJSON();
    doc->edited(QStringLiteral("Hello world"), {highlight(0, 5), highlight(6, 5)});
    // The clock has not moved since the edit, so this save cannot come from the pause.
    EXPECT_EQ(saved->count(), 1) << "a new mark saves at once";
    EXPECT_NE(meeting->spansJSON(), before);
    EXPECT_EQ(meeting->spans().size(), 2u);
    // Typing that only moves the marks along waits for the pause, text and marks together.
    doc->edited(QStringLiteral("Oh, hello world"), {highlight(4, 5), highlight(10, 5)});
    // "Oh, " puts four characters in front, so the marks move from 0 and 6 to 4 and 10. Their
    // number and lengths are unchanged and the text differs, which makes this typing and not a new
    // mark.
    EXPECT_EQ(saved->count(), 1);
    time.clock.advance(ScriptDocument::saveDelayMs);
    EXPECT_EQ(saved->count(), 2);
    EXPECT_EQ(meeting->script(), QStringLiteral("Oh, hello world"));
    ASSERT_EQ(meeting->spans().size(), 2u);
    EXPECT_EQ(meeting->spans()[1].start, 10);
}

TEST_F(ScriptDocumentTest, StoredMarksAreReadBeforeAnythingIsPaintedAndAFirstLoadWritesNothing)
{
    meeting->setNotes(QStringLiteral("Agenda: pricing"));
    // "Agenda:" and its space take positions 0 to 7, so the link covers the seven letters of
    // "pricing" from 8.
    meeting->setNotesSpansJSON(*Meeting::encodeSpans({ScriptSpan::make(8, 7, {{ScriptSpan::Kind::link, QStringLiteral("https://p.example")}})}));
    store->save();
    saved->clear();
    const QString stored = meeting->notesSpansJSON();
    auto doc = open(true);
    ASSERT_TRUE(doc->loaded());
    EXPECT_EQ(doc->text(), QStringLiteral("Agenda: pricing"));
    ASSERT_EQ(doc->spans().size(), 1u);
    EXPECT_EQ(doc->spans()[0].kind, ScriptSpan::Kind::link);
    EXPECT_EQ(doc->summary(), QStringLiteral("1 attachment \u00B7 select text to send it to the teleprompter"));
    EXPECT_EQ(saved->count(), 0);
    // Compared as stored text, so even a rewrite with the same marks in another form would show.
    EXPECT_EQ(meeting->notesSpansJSON(), stored);
}

TEST_F(ScriptDocumentTest, TextAddedFromElsewhereLandsAfterTheHeldTypingAndReachesThePage)
{
    auto doc = open(false);
    // Set up after the document has loaded, so the count of 1 below is for the added text only;
    // the page's own typing must not repaint it.
    QSignalSpy repainted(doc.get(), &ScriptDocument::revisionChanged);
    doc->edited(QStringLiteral("Opening line"), {});
    // The document has to write its held text before the addition is made. Otherwise the script
    // would hold "From the notes" alone, and the delayed write would then replace it with the old
    // typing.
    ASSERT_TRUE(prompter->addToTeleprompter(QStringLiteral("From the notes"), meeting->key()));
    EXPECT_EQ(meeting->script(), QStringLiteral("Opening line\n\nFrom the notes")) << "the held text was written first";
    EXPECT_EQ(doc->text(), meeting->script());
    EXPECT_EQ(repainted.count(), 1);
    time.clock.advance(ScriptDocument::saveDelayMs * 2);
    EXPECT_EQ(meeting->script(), QStringLiteral("Opening line\n\nFrom the notes")) << "no late write of the old text";
}

TEST_F(ScriptDocumentTest, SummaryLinesCountHighlightsAndAttachments)
{
    // A span carries its first attachment in its own kind and target and further ones as
    // "kind:target" strings, so this single mark counts as 1 + 2 = 3.
    const ScriptSpan threeAttachments{QUuid::createUuid(), 0, 3, ScriptSpan::Kind::link, QStringLiteral("https://a"),
                                      QStringList{QStringLiteral("link:https://b"), QStringLiteral("file:X")}};
    struct Case {
        QString text;
        std::vector<ScriptSpan> spans;
        const char* script;
        const char* notes;
    };
    // The script's line counts highlights and attachments, while the notes' line leaves highlights
    // out: one highlight alone still shows the notes' hint. White space counts as nothing written.
    const Case cases[] = {
        {"", {}, "Nothing written yet", "Nothing written yet"},
        {" \n\t", {}, "Nothing written yet", "Nothing written yet"},
        {"Hello", {}, "Select words to highlight or attach", "Select text to highlight, attach, or send to the teleprompter"},
        {"Hello", {highlight(0, 2)}, "1 highlight", "Select text to highlight, attach, or send to the teleprompter"},
        {"Hello", {highlight(0, 1), highlight(2, 1), ScriptSpan::make(3, 2, {{ScriptSpan::Kind::file, QStringLiteral("X")}})},
         "2 highlights \u00B7 1 attachment", "1 attachment \u00B7 select text to send it to the teleprompter"},
        {"Hello", {threeAttachments}, "3 attachments", "3 attachments \u00B7 select text to send it to the teleprompter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptDocument::scriptSummary(c.text, c.spans), QString::fromUtf8(c.script)) << c.script;
        EXPECT_EQ(ScriptDocument::notesSummary(c.text, c.spans), QString::fromUtf8(c.notes)) << c.notes;
    }
}

TEST_F(ScriptDocumentTest, TheFormatBarSitsAboveTheSelectionWhenThereIsRoom)
{
    struct Case {
        QRectF selection;
        QPointF bar;
    };
    // The bar goes 8 left of the selection but never left of 14, and 42 above its top: 100 - 8 =
    // 92 and 60 - 42 = 18. A top of 42 gives 0 and still fits; 41.9 would give -0.1, so the bar
    // drops 6 below the selection, at 41.9 + 20 + 6 = 67.9.
    const Case cases[] = {
        {{100, 60, 50, 20}, {92, 18}},
        {{100, 42, 50, 20}, {92, 0}},
        {{100, 41.9, 50, 20}, {92, 67.9}},
        {{14, 80, 50, 20}, {14, 38}},
        {{0, 80, 50, 20}, {14, 38}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptDocument::barPosition(c.selection), c.bar) << c.selection.top();

    // A bar 300 wide on a card 760 wide: a selection at the end of a long line would put the bar's last buttons
    // past the card's edge (and out of the window); it is drawn back to end 14 inside the card. On a card
    // narrower than the bar the left rule wins.
    struct Fitted {
        QRectF selection;
        double card;
        double x;
    };
    // The rightmost place is 760 - 300 - 14 = 446: a selection at 454 lands exactly there, and one
    // at 640 is pulled back from 632. On the card 250 wide the limit is -64, so the left bound of
    // 14 has to be applied after the right one.
    const Fitted fitted[] = {
        {{400, 60, 50, 20}, 760, 392},
        {{454, 60, 50, 20}, 760, 446},
        {{640, 60, 50, 20}, 760, 446},
        {{0, 60, 50, 20}, 760, 14},
        {{200, 60, 50, 20}, 250, 14},
    };
    for (const Fitted& c : fitted)
        EXPECT_EQ(ScriptDocument::barPosition(c.selection, 300, c.card), QPointF(c.x, 18)) << c.selection.left() << " on " << c.card;
}
