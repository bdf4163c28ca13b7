// The span codec between a stored script (text and spans) and the editor's text document: a table of documents
// that round-trip exactly, the badge gaps, the editing commands, and an edit undone to the character.
#include "prompter/SpanCodec.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using K = ScriptSpan::Kind;
using A = ScriptSpan::Attachment;

// A span as the comparisons see it: ids left out.
std::string shape(const ScriptSpan& s)
{
    // hl(6, 5) begins "6+5 ", so a failed comparison prints positions that can be held against the
    // text by hand.
    QString out = QStringLiteral("%1+%2 %3").arg(s.start).arg(s.length).arg(ScriptSpan::rawText(s.kind));
    if (s.target)
        out += QLatin1Char(' ') + *s.target;
    // The further attachments are joined in their stored order, so two spans with the same extras
    // in another order compare as different.
    if (s.extra)
        out += QStringLiteral(" [") + s.extra->join(QLatin1Char(',')) + QLatin1Char(']');
    return out.toStdString();
}

std::vector<std::string> shapes(const std::vector<ScriptSpan>& spans)
{
    // The order is kept and never sorted here, so the comparisons also pin the order in which
    // harvest returns spans: by start, with the highlight ahead of a link that starts at the same
    // place.
    std::vector<std::string> out;
    for (const ScriptSpan& s : spans)
        out.push_back(shape(s));
    return out;
}

// With no attachment list, make gives a plain highlight.
ScriptSpan hl(int start, int length) { return ScriptSpan::make(start, length); }
ScriptSpan link(int start, int length, const char* url) { return ScriptSpan::make(start, length, {{K::link, QLatin1String(url)}}); }

// Letter spacing per character, only where there is some.
std::map<int, double> gaps(const QTextDocument& doc)
{
    // The keys are document positions, where a block break takes one place: in "x\ndocs" the final
    // "s" is 5. A fragment's spacing is written out for each of its characters, so a gap that has
    // spread over four characters gives four entries and not one.
    std::map<int, double> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().hasProperty(QTextFormat::FontLetterSpacing) && f.charFormat().fontLetterSpacing() != 0)
                for (int p = f.position(); p < f.position() + f.length(); ++p)
                    out[p] = f.charFormat().fontLetterSpacing();
        }
    }
    return out;
}

// Targets are compared as text, so the id has to come back with its capitals and hyphens as
// written.
const QString fileId = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");

} // namespace

TEST(SpanCodec, DocumentsRoundTripToTheCharacter)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<ScriptSpan> spans;
        std::vector<ScriptSpan> expected; // what a harvest reads back (the same as `spans` when empty)
    };
    // The first extra has colons inside its address, so only the first colon may separate kind
    // from target. The second has no colon at all and must vanish in the harvest, while the file
    // and the link stay.
    const ScriptSpan withExtras{QUuid::createUuid(), 0, 5, K::file, fileId,
                                QStringList{QStringLiteral("link:https://a.example/x:y"), QStringLiteral("bogus")}};
    // Starts and lengths count UTF-16 units of the stored text. "\r\n" counts as two, which puts
    // "three" at 12 in its row, and the flag emoji takes four, 12 to 15. A span that runs past the
    // end is dropped whole, not cut: 2 + 10 is beyond the 5 characters of "short". Of two
    // overlapping links the first is cut back, here from 8 characters to 6.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"one highlight", "Hello world", {hl(6, 5)}, {}},
        {"overlapping highlights join", "Hello world", {hl(0, 5), hl(3, 5)}, {hl(0, 8)}},
        {"adjacent highlights join", "Hello world", {hl(0, 3), hl(3, 3)}, {hl(0, 6)}},
        {"a link and a highlight over the same words", "Hello world", {link(0, 5, "https://a.example"), hl(0, 5)},
         {hl(0, 5), link(0, 5, "https://a.example")}},
        {"the later of two links owns their overlap", "Hello wide world",
         {link(0, 8, "https://a.example"), link(6, 10, "https://b.example")},
         {link(0, 6, "https://a.example"), link(6, 10, "https://b.example")}},
        {"a file with further attachments", "Slide deck", {withExtras},
         {ScriptSpan::make(0, 5, {{K::file, fileId}, {K::link, QStringLiteral("https://a.example/x:y")}})}},
        {"\\r\\n line breaks", "one\r\ntwo\r\n\r\nthree", {hl(5, 3), link(12, 5, "https://c.example")}, {}},
        {"a lone carriage return", "a\rb", {hl(2, 1)}, {}},
        {"emoji are two units", "Hi \U0001F44B there \U0001F1E9\U0001F1EA", {hl(3, 2), link(12, 4, "https://flag.example")}, {}},
        {"line and paragraph separators", "a\u2028b\u2029c\u00A0d", {link(2, 1, "https://b.example"), hl(4, 3)}, {}},
        {"a highlight across a line break", "first\nsecond", {hl(3, 6)}, {}},
        {"a span past the end is dropped", "short", {hl(2, 10), hl(0, 2)}, {hl(0, 2)}},
        {"a link at the start of a line", "intro\nsee docs now", {link(6, 3, "https://d.example")}, {}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        SpanCodec::apply(&doc, c.text, c.spans);
        EXPECT_EQ(SpanCodec::text(&doc), c.text) << c.name;
        // An empty `expected` falls back to `spans`, so a row can't use it to say that all its
        // spans disappear.
        EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), shapes(c.expected.empty() ? c.spans : c.expected)) << c.name;
        EXPECT_FALSE(doc.isUndoAvailable()) << c.name << ": painting is not an edit";
    }
}

TEST(SpanCodec, EachStretchWithAttachmentsGetsOneGapOfItsBadgesWidth)
{
    struct Case {
        const char* name;
        QString text;
        ScriptSpan span;
        int gapAt;
        double gap;
    };
    // Five different targets, so that none can be taken for a repeat of another and the count
    // alone decides the width.
    std::vector<A> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({K::link, QStringLiteral("https://e.example/%1").arg(i)});
    // The gap is the badges' width plus 8: 12 + 8 = 20 for one, 25 + 8 = 33 for two, 51 + 8 = 59
    // for five. It sits on the character before the stretch, 7 for a link at 8. At the start of
    // the text or of a line no character of the same line comes before, so the stretch's last one
    // carries it.
    const Case cases[] = {
        {"mid-line: before the stretch", "see the docs", link(8, 4, "https://a.example"), 7, 20},
        {"start of the text: its own last character", "docs first", link(0, 4, "https://a.example"), 3, 20},
        {"after a line break: its own last character", "x\ndocs", link(2, 4, "https://a.example"), 5, 20},
        {"five attachments", "see the docs", ScriptSpan::make(8, 4, five), 7, 59},
        {"two attachments", "see the docs", ScriptSpan::make(8, 4, {five[0], five[1]}), 7, 33},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        SpanCodec::apply(&doc, c.text, {c.span});
        // The whole map is compared, so a second gap, or one spread over its neighbours, fails as
        // well as a wrong width.
        EXPECT_EQ(gaps(doc), (std::map<int, double>{{c.gapAt, c.gap}})) << c.name;
    }
    // The first badge takes 12 and each one after it 13 more: 12, 25, 38. Seven attachments give
    // 51, which is 13 * 4 - 1, so the width stops growing with the count.
    EXPECT_EQ(SpanCodec::badgeWidth(0), 0);
    EXPECT_EQ(SpanCodec::badgeWidth(1), 12);
    EXPECT_EQ(SpanCodec::badgeWidth(2), 25);
    EXPECT_EQ(SpanCodec::badgeWidth(3), 38);
    EXPECT_EQ(SpanCodec::badgeWidth(7), 51);
}

TEST(SpanCodec, TypingThenUndoRestoresTextAndSpansExactly)
{
    const QString text = QStringLiteral("Say hello world today");
    const std::vector<ScriptSpan> spans{hl(4, 5), link(10, 5, "https://w.example")};
    // One document and one history serve all the edits below. Each row must therefore leave the
    // text, spans and gap as it found them, or the next row's positions are off.
    QTextDocument doc;
    SpanCodec::apply(&doc, text, spans);
    const auto before = gaps(doc);

    struct Edit {
        const char* name;
        int at;
        QString typed;
        std::vector<std::string> after;
    };
    const Edit edits[] = {
        // Typing right after the gap character copies its spacing; the gap moves to the new character.
        {"typing before the link", 10, "big ", {shape(hl(4, 5)), shape(link(14, 5, "https://w.example"))}},
        {"typing inside the link extends it", 12, "x", {shape(hl(4, 5)), shape(link(10, 6, "https://w.example"))}},
        {"typing inside the highlight extends it", 6, "ll", {shape(hl(4, 7)), shape(link(12, 5, "https://w.example"))}},
    };
    SpanCodec::EditHistory history;
    for (const Edit& e : edits) {
        QTextCursor cursor(&doc);
        cursor.setPosition(e.at);
        cursor.insertText(e.typed); // the user's keys, with the format of the character before
        // No range is passed, so the typed text keeps the format it took over; that is how typing
        // inside a link extends it. The history is told of a repair only when one changed
        // something.
        if (SpanCodec::repairAfterEdit(&doc, {}))
            history.repaired(&doc);
        EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), e.after) << e.name;
        // "big " typed at 10 copies the spacing of the space at 9, which would make five spaced
        // characters, 9 to 13. Only the one at 13, right before the moved link, may keep it.
        EXPECT_EQ(gaps(doc).size(), 1u) << e.name << ": one gap only";
        // A single undo has to take back both the typing and the repair that followed it.
        history.undo(&doc);
        EXPECT_EQ(SpanCodec::text(&doc), text) << e.name;
        EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), shapes(spans)) << e.name;
        EXPECT_EQ(gaps(doc), before) << e.name << ": the gap is back on its character";
        EXPECT_FALSE(SpanCodec::normaliseGaps(&doc, false)) << e.name << ": nothing left to mend after the undo";
        history.redo(&doc);
        EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), e.after) << e.name << ": redone";
        // Leaves the document in its starting state for the next row.
        history.undo(&doc);
        EXPECT_EQ(SpanCodec::text(&doc), text) << e.name;
    }
}

TEST(SpanCodec, TextTypedAfterAStretchsEndIsMadePlain)
{
    QTextDocument doc;
    SpanCodec::apply(&doc, QStringLiteral("read docs"), {link(5, 4, "https://d.example"), hl(5, 4)});
    QTextCursor cursor(&doc);
    cursor.setPosition(9);
    cursor.insertText(QStringLiteral(" now"));
    SpanCodec::EditHistory history;
    // The typed " now" takes positions 9 to 13, end not included. Naming that range strips the
    // link and highlight it took over from the "s" before it; without it both would grow to 8
    // characters.
    ASSERT_TRUE(SpanCodec::repairAfterEdit(&doc, {{9, 13}}));
    history.repaired(&doc);
    EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), (std::vector<std::string>{shape(hl(5, 4)), shape(link(5, 4, "https://d.example"))}));
    history.undo(&doc);
    EXPECT_EQ(SpanCodec::text(&doc), QStringLiteral("read docs")) << "one undo step for the keys and the mending";
}

TEST(SpanCodec, HighlightTogglesWholeSelectionsAndClearingKeepsHighlights)
{
    QTextDocument doc;
    SpanCodec::apply(&doc, QStringLiteral("alpha beta gamma"), {hl(0, 5)});
    // The bounds are positions, not a start and a length. Of 3 to 10 only 3 and 4 are highlighted,
    // and that is enough to make the toggle remove.
    SpanCodec::toggleHighlight(&doc, 3, 10); // half highlighted: all of it loses the highlight
    EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), (std::vector<std::string>{shape(hl(0, 3))}));
    // Nothing in the range is highlighted now, so all of it becomes so and joins the 0 to 3 left
    // over: one span of 10.
    SpanCodec::toggleHighlight(&doc, 3, 10);
    EXPECT_EQ(shapes(SpanCodec::harvest(&doc)), (std::vector<std::string>{shape(hl(0, 10))}));

    const A one{K::link, QStringLiteral("https://one.example")};
    const A two{K::link, QStringLiteral("https://two.example")};
    ASSERT_TRUE(SpanCodec::attach(&doc, 6, 16, one));
    EXPECT_FALSE(SpanCodec::attach(&doc, 8, 12, one)) << "the selection already carries it";
    ASSERT_TRUE(SpanCodec::attach(&doc, 11, 16, two)); // splits the run: "gamma" carries both
    EXPECT_EQ(shapes(SpanCodec::harvest(&doc)),
              (std::vector<std::string>{shape(hl(0, 10)), shape(ScriptSpan::make(6, 5, {one})),
                                        shape(ScriptSpan::make(11, 5, {one, two}))}));
    SpanCodec::normaliseGaps(&doc, true);
    // The cut falls inside "beta": of the stretch 6 to 11 only 8 to 11 keeps the link. The
    // highlight over the same characters is untouched.
    SpanCodec::clearAttachments(&doc, 0, 8); // the link keeps the unselected part
    SpanCodec::normaliseGaps(&doc, true);
    EXPECT_EQ(shapes(SpanCodec::harvest(&doc)),
              (std::vector<std::string>{shape(hl(0, 10)), shape(ScriptSpan::make(8, 3, {one})),
                                        shape(ScriptSpan::make(11, 5, {one, two}))}));
    // The gap before the shortened link moved to 7. The stretch with two links starts at 11, so
    // its wider gap is on 10, the last character of the stretch before it.
    EXPECT_EQ(gaps(doc), (std::map<int, double>{{7, 20}, {10, 33}}));
}

TEST(SpanCodec, AttachmentListsSkipEntriesThatDoNotParse)
{
    const QString list = SpanCodec::encode({{K::link, QStringLiteral("https://a/b:c")}, {K::file, fileId}});
    EXPECT_EQ(list, QStringLiteral("link:https://a/b:c\u001Ffile:") + fileId);
    // Three bad entries are added: a kind that is no attachment, an empty entry and a link with no
    // target. Each is skipped without losing the good ones before it.
    const auto back = SpanCodec::decode(list + QStringLiteral("\u001Fhighlight:x\u001F\u001Flink:"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].target, QStringLiteral("https://a/b:c"));
    EXPECT_EQ(back[1].kind, K::file);
    EXPECT_TRUE(SpanCodec::decode(QString()).empty());
}
