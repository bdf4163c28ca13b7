/*
 * Keeps a script's marks as character format properties inside a text document and turns them back
 * into spans. apply writes a whole page with undo switched off; text and harvest read it back,
 * both counting positions as the document does. The mark commands change properties over a range,
 * after which normaliseGaps must run, because the room for badges is letter spacing derived from
 * the stretches that carry attachments. Most of the reading rests on runs, a flat list of equally
 * formatted pieces. EditHistory remembers the undo depths at which a repair sits, so that a repair
 * is undone and redone along with its edit.
 */
#include "prompter/SpanCodec.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <map>

namespace SpanCodec {
namespace {

constexpr QChar zeroWidthSpace(0x200B);
constexpr QChar unitSeparator(0x001F);

// Characters the document turns into something else: a carriage return and U+2029 become paragraph breaks, the
// frame marks are the document's own.
bool keptAsStandIn(QChar c)
{
    return c == QLatin1Char('\r') || c == QChar(QChar::ParagraphSeparator) || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

struct Run {
    int start = 0;
    int length = 0;
    QTextCharFormat format;
    [[nodiscard]] int end() const { return start + length; }
};

// Every character of the text in runs of one format, the line breaks included (a break between two paragraphs
// carries the format of the paragraph after it).
std::vector<Run> runs(const QTextDocument* document)
{
    std::vector<Run> out;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.length() > 0)
                out.push_back({f.position(), f.length(), f.charFormat()});
        }
        // For "ab" at 0 and 1 with the next paragraph at 3, the break is a run of length 1 at 2.
        // Runs therefore touch across paragraphs, and a mark that the break carries too stays in
        // one piece. The last paragraph's own end gets no run.
        const QTextBlock next = b.next();
        if (next.isValid())
            out.push_back({next.position() - 1, 1, next.charFormat()});
    }
    return out;
}

double spacingOf(const QTextCharFormat& f)
{
    return f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing
               ? f.fontLetterSpacing()
               : 0.0;
}

// Sets `format` minus `properties` on each run that meets [start, end), over its part of the range.
void clearProperties(QTextCursor& cursor, const std::vector<Run>& all, int start, int end, std::initializer_list<int> properties)
{
    for (const Run& r : all) {
        const int from = std::max(start, r.start), to = std::min(end, r.end());
        if (from >= to)
            continue;
        bool has = false;
        for (int p : properties)
            has = has || r.format.hasProperty(p);
        if (!has)
            continue;
        // A merge could add or replace properties but not take them away, so the whole format is
        // written back. Changing formats moves no positions, which keeps the list of runs usable
        // through the loop.
        QTextCharFormat f = r.format;
        for (int p : properties)
            f.clearProperty(p);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f);
    }
}

void select(QTextCursor& cursor, int start, int end)
{
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
}

int textLength(const QTextDocument* document) { return std::max(0, document->characterCount() - 1); }

bool lineBreakBefore(const QTextDocument* document, int position)
{
    return position > 0 && document->findBlock(position).position() == position;
}

} // namespace

QColor highlightTint() { return QColor(251, 227, 192); }
QColor highlightInk() { return QColor(138, 90, 18); }

QString encode(const std::vector<ScriptSpan::Attachment>& attachments)
{
    QStringList parts;
    for (const ScriptSpan::Attachment& a : attachments)
        parts << a.encoded();
    return parts.join(unitSeparator);
}

std::vector<ScriptSpan::Attachment> decode(const QString& text)
{
    std::vector<ScriptSpan::Attachment> out;
    if (text.isEmpty())
        return out;
    for (const QString& part : text.split(unitSeparator))
        if (auto a = ScriptSpan::Attachment::parse(part))
            out.push_back(*a);
    return out;
}

// One attachment gives a gap of 20 and a badge of 12; four or more give 59 and 51. From one
// attachment up, the gap is 8 wider than its badge, which relayout's offsets divide between the
// two sides.
double gapWidth(int count) { return count < 1 ? 0.0 : 13.0 * std::min(count, 4) + 7.0; }
double badgeWidth(int count) { return count < 1 ? 0.0 : 13.0 * std::min(count, 4) - 1.0; }

void apply(QTextDocument* document, const QString& text, const std::vector<ScriptSpan>& spans, const QTextBlockFormat& paragraphs)
{
    if (!document)
        return;
    // Each replaced character gives way to exactly one other, so span positions, which count in
    // `text`, hold for the document too.
    QString shown = text;
    std::vector<std::pair<int, int>> standIns;
    for (int i = 0; i < shown.size(); ++i)
        if (keptAsStandIn(shown.at(i))) {
            standIns.emplace_back(i, shown.at(i).unicode());
            shown[i] = zeroWidthSpace;
        }
    // Switching undo off also empties its stack, so the painted page becomes the starting point
    // and cannot be undone.
    document->setUndoRedoEnabled(false);
    // Everything below is one edit: the document is laid out (and its views told) once, at the end.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    document->setPlainText(shown);
    for (const auto& [at, code] : standIns) {
        QTextCharFormat f;
        f.setProperty(original, code);
        select(cursor, at, at + 1);
        cursor.mergeCharFormat(f);
    }
    const int length = static_cast<int>(text.size());
    for (const ScriptSpan& span : spans) {
        // A span that reaches outside the text is left out whole, not cut short: with 10
        // characters, start 8 and length 3 would end at 11.
        if (span.start < 0 || span.length <= 0 || span.start + span.length > length)
            continue;
        QTextCharFormat f;
        if (span.kind == ScriptSpan::Kind::highlight) {
            f.setProperty(highlight, true);
            f.setBackground(highlightTint());
            f.setForeground(highlightInk());
        } else {
            const QString list = encode(span.attachments());
            if (list.isEmpty())
                continue;
            // Where two attachment spans overlap, the later one's list replaces the earlier one's
            // there; a highlight is a separate property and stays.
            f.setProperty(target, list);
        }
        select(cursor, static_cast<int>(span.start), static_cast<int>(span.start + span.length));
        cursor.mergeCharFormat(f);
    }
    normaliseGaps(document, false);
    if (paragraphs.propertyCount() > 0) {
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(paragraphs);
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
}

QString text(const QTextDocument* document)
{
    QString out;
    if (!document)
        return out;
    out.reserve(document->characterCount());
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b != document->begin())
            out += QLatin1Char('\n');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QString part = f.text();
            const QVariant code = f.charFormat().property(original);
            if (code.isValid())
                for (QChar& c : part)
                    if (c == zeroWidthSpace)
                        c = QChar(static_cast<char16_t>(code.toInt()));
            out += part;
        }
    }
    return out;
}

std::vector<Stretch> stretches(const QTextDocument* document)
{
    std::vector<Stretch> out;
    if (!document)
        return out;
    QString current;
    int start = 0, end = 0;
    const auto close = [&] {
        if (current.isEmpty() || end <= start)
            return;
        Stretch s{start, end - start, decode(current), 0};
        if (s.attachments.empty())
            return;
        // Letter spacing widens a character on its far side, so the gap normally sits on the
        // character before: for a stretch over 5 to 7, on 4. At the start of a paragraph no
        // character precedes it on the line, and the stretch's last one, 7, takes the gap.
        s.gapAt = (start == 0 || lineBreakBefore(document, start)) ? end - 1 : start - 1;
        out.push_back(std::move(s));
    };
    for (const Run& r : runs(document)) {
        const QString value = r.format.property(target).toString();
        // Touching runs with the same encoded list are joined, so a highlight over part of a
        // stretch does not split it.
        if (value == current && r.start == end && !value.isEmpty()) {
            end = r.end();
            continue;
        }
        close();
        current = value;
        start = r.start;
        end = r.end();
    }
    close();
    return out;
}

std::vector<ScriptSpan> harvest(const QTextDocument* document)
{
    std::vector<ScriptSpan> out;
    if (!document)
        return out;
    const std::vector<Run> all = runs(document);
    int start = -1, end = -1;
    for (const Run& r : all) {
        if (r.format.property(highlight).toBool()) {
            if (start >= 0 && r.start == end) {
                end = r.end();
                continue;
            }
            if (start >= 0)
                out.push_back(ScriptSpan::make(start, end - start));
            start = r.start;
            end = r.end();
        } else if (start >= 0) {
            out.push_back(ScriptSpan::make(start, end - start));
            start = -1;
        }
    }
    if (start >= 0)
        out.push_back(ScriptSpan::make(start, end - start));
    for (const Stretch& s : stretches(document))
        out.push_back(ScriptSpan::make(s.start, s.length, s.attachments));
    // Highlights were added first and the sort is stable, so at an equal start a highlight comes
    // before the attachments.
    std::stable_sort(out.begin(), out.end(), [](const ScriptSpan& a, const ScriptSpan& b) { return a.start < b.start; });
    return out;
}

bool normaliseGaps(QTextDocument* document, bool joinUndo)
{
    if (!document)
        return false;
    std::map<int, double> wanted;
    for (const Stretch& s : stretches(document))
        wanted[s.gapAt] = gapWidth(static_cast<int>(s.attachments.size()));
    std::vector<std::pair<int, double>> changes;
    for (const Run& r : runs(document)) {
        const double has = spacingOf(r.format);
        auto it = wanted.lower_bound(r.start);
        // A run without spacing needs just the wanted positions inside it. One with spacing is
        // checked character by character, because typing may have spread a gap's format: with 20
        // on 4 to 6 and a gap wanted on 4 alone, 5 and 6 are set to 0.
        if (has == 0.0) {
            for (; it != wanted.end() && it->first < r.end(); ++it)
                changes.emplace_back(it->first, it->second);
            continue;
        }
        for (int p = r.start; p < r.end(); ++p) {
            const auto w = wanted.find(p);
            const double want = w == wanted.end() ? 0.0 : w->second;
            if (want != has)
                changes.emplace_back(p, want);
        }
    }
    // Returning before an edit block is opened means that text already in order gains no undo
    // step.
    if (changes.empty())
        return false;
    QTextCursor cursor(document);
    if (joinUndo)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    for (const auto& [at, want] : changes) {
        if (want > 0) {
            QTextCharFormat f;
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(want);
            select(cursor, at, at + 1);
            cursor.mergeCharFormat(f);
        } else {
            clearProperties(cursor, runs(document), at, at + 1, {QTextFormat::FontLetterSpacing, QTextFormat::FontLetterSpacingType});
        }
    }
    cursor.endEditBlock();
    return true;
}

void toggleHighlight(QTextDocument* document, int start, int end)
{
    if (!document || start >= end)
        return;
    const std::vector<Run> all = runs(document);
    // One highlighted character in the selection is enough to clear the whole of it; the tint goes
    // on just when there is none.
    const bool any = std::any_of(all.begin(), all.end(), [&](const Run& r) {
        return r.start < end && r.end() > start && r.format.property(highlight).toBool();
    });
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    if (any) {
        clearProperties(cursor, all, start, end, {highlight, QTextFormat::BackgroundBrush, QTextFormat::ForegroundBrush});
    } else {
        QTextCharFormat f;
        f.setProperty(highlight, true);
        f.setBackground(highlightTint());
        f.setForeground(highlightInk());
        select(cursor, start, end);
        cursor.mergeCharFormat(f);
    }
    cursor.endEditBlock();
}

bool attach(QTextDocument* document, int start, int end, const ScriptSpan::Attachment& attachment)
{
    if (!document || start >= end)
        return false;
    // The selection ends up with one list: across a stretch with A and then one with B, attaching
    // C gives A, B, C over all of it, without repeats. Parts of those stretches outside the
    // selection keep their old list.
    std::vector<ScriptSpan::Attachment> gathered;
    for (const Stretch& s : stretches(document)) {
        if (s.start >= end || s.start + s.length <= start)
            continue;
        for (const ScriptSpan::Attachment& a : s.attachments)
            if (std::find(gathered.begin(), gathered.end(), a) == gathered.end())
                gathered.push_back(a);
    }
    if (std::find(gathered.begin(), gathered.end(), attachment) != gathered.end())
        return false;
    gathered.push_back(attachment);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextCharFormat f;
    f.setProperty(target, encode(gathered));
    select(cursor, start, end);
    cursor.mergeCharFormat(f);
    cursor.endEditBlock();
    return true;
}

void clearAttachments(QTextDocument* document, int start, int end)
{
    if (!document || start >= end)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    clearProperties(cursor, runs(document), start, end,
                    {target, QTextFormat::FontLetterSpacing, QTextFormat::FontLetterSpacingType, QTextFormat::ForegroundBrush});
    cursor.endEditBlock();
}

void makePlain(QTextDocument* document, int start, int end, bool joinUndo)
{
    if (!document || start >= end)
        return;
    const std::vector<Run> all = runs(document);
    // Checked first so that a range without marks neither opens an edit block nor joins the
    // previous one.
    const bool marked = std::any_of(all.begin(), all.end(), [&](const Run& r) {
        return r.start < end && r.end() > start && (r.format.hasProperty(highlight) || r.format.hasProperty(target));
    });
    if (!marked)
        return;
    QTextCursor cursor(document);
    if (joinUndo)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    clearProperties(cursor, all, start, end,
                    {highlight, target, QTextFormat::BackgroundBrush, QTextFormat::ForegroundBrush, QTextFormat::FontLetterSpacing,
                     QTextFormat::FontLetterSpacingType});
    cursor.endEditBlock();
}

QString targetAt(const QTextDocument* document, int position)
{
    if (!document || position < 0 || position >= textLength(document))
        return {};
    // Only the paragraph that holds the position is walked; its break carries the next paragraph's format.
    const QTextBlock block = document->findBlock(position);
    // A paragraph at 3 with four characters has length 5, so its break is at 7. The bound above
    // rules out the last paragraph's end, so a next block exists here.
    if (position == block.position() + block.length() - 1)
        return block.next().charFormat().property(target).toString();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length())
            return f.charFormat().property(target).toString();
    }
    return {};
}

bool repairAfterEdit(QTextDocument* document, const std::vector<std::pair<int, int>>& typedAfterStretch)
{
    if (!document)
        return false;
    // Whether the repair did anything is judged by the undo count, as an empty edit block adds
    // nothing to it.
    const int before = document->availableUndoSteps();
    QTextCursor block(document);
    block.beginEditBlock();
    const int length = textLength(document);
    // Marks come off the typed text first, because that moves the ends of the stretches from which
    // the gaps are worked out. A range that reaches past the end of the text is passed over.
    for (const auto& [from, to] : typedAfterStretch)
        if (from < to && to <= length)
            makePlain(document, from, to, false);
    normaliseGaps(document, false);
    block.endEditBlock();
    return document->availableUndoSteps() > before;
}

void EditHistory::repaired(const QTextDocument* document)
{
    const int depth = document->availableUndoSteps();
    // Steps beyond this one were redo steps, gone with the new edit.
    m_repairs.erase(m_repairs.upper_bound(depth), m_repairs.end());
    m_repairs.insert(depth);
}

void EditHistory::undo(QTextDocument* document)
{
    if (!document || !document->isUndoAvailable())
        return;
    // Read before stepping back, since depths are recorded with the repair in place. If an edit
    // leaves 1 step and its repair makes it 2, then 2 is on record, and an undo from there goes on
    // to 0.
    const int depth = document->availableUndoSteps();
    document->undo();
    if (m_repairs.count(depth) && document->isUndoAvailable())
        document->undo();
}

void EditHistory::redo(QTextDocument* document)
{
    if (!document || !document->isRedoAvailable())
        return;
    document->redo();
    // The mirror of undo: after a redo from 0 to 1, 1 + 1 = 2 is on record, so the repair is
    // redone too.
    if (m_repairs.count(document->availableUndoSteps() + 1) && document->isRedoAvailable())
        document->redo();
}

} // namespace SpanCodec
