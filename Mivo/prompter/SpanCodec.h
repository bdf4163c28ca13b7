#pragma once
#include "library/ScriptSpan.h"

#include <QColor>
#include <QString>
#include <QTextFormat>
#include <set>
#include <utility>
#include <vector>

class QTextCursor;
class QTextDocument;

// The one codec between a script's stored form (its text and its span list, offsets in UTF-16 units) and the
// editor's text document, where marks are character-format properties: `highlight` (true), `target` (the
// attachment list text of the stretch) and the badge gap, a letter spacing on one character beside each stretch
// with attachments. Painting (`apply`) and reading back (`text`, `harvest`) keep offsets one to one with the stored
// text: characters the document cannot hold as they are ("\r", U+2029 and the frame marks) stand in it as a
// zero-width space that carries the original, and a line break is one character either way.
//
// Basic usage (the editor):
//
//     SpanCodec::apply(document, meeting->script(), meeting->spans());   // a fresh page, undo cleared
//     ... the user types ...
//     SpanCodec::normaliseGaps(document, true);      // the gaps put back, in the user's undo step
//     QString text = SpanCodec::text(document);       // exactly the stored form
//     std::vector<ScriptSpan> spans = SpanCodec::harvest(document);
//
// Thread rule: whichever thread owns the document (the main thread for the editor).
namespace SpanCodec {

enum Property {
    highlight = QTextFormat::UserProperty + 40,
    target,
    // The stored character a zero-width space stands for (an int).
    original,
};

// The fill and ink of a highlight: the same in both appearances.
[[nodiscard]] QColor highlightTint();
[[nodiscard]] QColor highlightInk();

// The attachment list text: "kind:target" entries joined by U+001F; decoding keeps the entries that parse.
[[nodiscard]] QString encode(const std::vector<ScriptSpan::Attachment>& attachments);
[[nodiscard]] std::vector<ScriptSpan::Attachment> decode(const QString& text);

// The gap that opens room for a badge of `count` attachments (13·k + 7 for k = min(count, 4)), and the badge's
// width (13·k − 1); both 0 for none.
[[nodiscard]] double gapWidth(int count);
[[nodiscard]] double badgeWidth(int count);

// Replaces the document's content with `text` and paints `spans` over it (spans outside the text are skipped; of
// two attachment spans the later one owns their overlap), then opens the gaps and gives every paragraph the
// `paragraphs` format (when it has any property). One edit of the document, so it is laid out once. Not undoable:
// undo starts afresh.
void apply(QTextDocument* document, const QString& text, const std::vector<ScriptSpan>& spans,
           const QTextBlockFormat& paragraphs = QTextBlockFormat());
// The document's text in its stored form.
[[nodiscard]] QString text(const QTextDocument* document);
// The spans the document's formats hold: one highlight per stretch of highlighted characters, then one span per
// stretch of equal attachment lists, sorted by start (a highlight first where both start together); new ids.
[[nodiscard]] std::vector<ScriptSpan> harvest(const QTextDocument* document);

// One stretch of characters with equal attachment lists.
struct Stretch {
    int start = 0;
    int length = 0;
    std::vector<ScriptSpan::Attachment> attachments;
    // The character that carries the stretch's gap: the one before it, or its own last one at the start of the
    // text or of a line.
    int gapAt = 0;
    [[nodiscard]] bool gapBefore() const { return gapAt < start; }
};
[[nodiscard]] std::vector<Stretch> stretches(const QTextDocument* document);

// Puts the gaps where the stretches say and removes every other letter spacing; changes only what differs.
// With `joinUndo` the change joins the document's last undo step (the user's edit it follows). True when
// something changed.
bool normaliseGaps(QTextDocument* document, bool joinUndo);

// The editing commands over [start, end); each is one undo step and does nothing for an empty range.
// Highlight all of it, or, when any of it is highlighted, none of it.
void toggleHighlight(QTextDocument* document, int start, int end);
// Adds one attachment to the range: it then carries the union of the attachments it held and the new one (a
// range that already holds it anywhere is left alone). False when nothing changed.
bool attach(QTextDocument* document, int start, int end, const ScriptSpan::Attachment& attachment);
// Removes the attachments (and gaps) of the range; highlights stay.
void clearAttachments(QTextDocument* document, int start, int end);
// Makes inserted characters plain: no highlight, no attachments (text typed just after a stretch's end).
void makePlain(QTextDocument* document, int start, int end, bool joinUndo);

// The attachment list text of the character at `position` ("" for none or outside the text).
[[nodiscard]] QString targetAt(const QTextDocument* document, int position);

// After the user's edit: the ranges typed just after a stretch's end made plain, then the gaps put back, as one
// undo step of its own (the document cannot join a step to the user's typing). True when a step was made.
bool repairAfterEdit(QTextDocument* document, const std::vector<std::pair<int, int>>& typedAfterStretch);

// The editor's undo and redo: a repair step is undone and redone together with the edit it followed, so one undo
// takes back one edit of the user's, marks and all.
class EditHistory {
public:
    // A repair step was just made.
    void repaired(const QTextDocument* document);
    void undo(QTextDocument* document);
    void redo(QTextDocument* document);
    void clear() { m_repairs.clear(); }

private:
    // The undo depths right after each repair step.
    std::set<int> m_repairs;
};

} // namespace SpanCodec
