/*
 * Cuts a query into terms, finds them as whole words in lower-cased text, and builds from that the
 * marks, excerpts, titles and times of a result row. The terms function supplies the word list
 * that matchCount, marked and moment expect, already lower-cased. The marked function serves
 * snippet and moment, so what is drawn marked and what is looked up in time follow the same word
 * rule. Nothing is kept between calls.
 */
#include "searchui/SearchRow.h"

#include "base/DateFormat.h"
#include "base/OutsideText.h"
#include "library/Models.h"
#include "preferences/DisplayLabels.h"

#include <cmath>

namespace {

// A source whose title equals this exactly counts as unnamed: title then shows the meeting's
// title, and subtitle shows this word instead of the meeting.
const QString recordingTitle = QStringLiteral("Recording");

// The whole-word occurrences of one term in an already lower-cased text: no letter just before or just after.
template<typename Found>
void eachWholeWord(const QString& lowered, const QString& term, Found found)
{
    // An empty term would be found at every position without moving the search on, so the loop
    // below would never end.
    if (term.isEmpty())
        return;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lowered.indexOf(term, from, Qt::CaseSensitive);
        if (at < 0)
            return;
        const qsizetype end = at + term.size();
        // Only letters block a match, digits don't: "plan" is found in "plan2" but not in
        // "planet".
        const bool openBefore = at == 0 || !lowered.at(at - 1).isLetter();
        const bool openAfter = end >= lowered.size() || !lowered.at(end).isLetter();
        if (openBefore && openAfter)
            found(at, term.size());
        // The search goes on behind the hit even when it was rejected, so hits of one term never
        // overlap.
        from = end;
    }
}

bool isSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

namespace SearchRow {

QStringList terms(const QString& query)
{
    QStringList out;
    QString piece;
    bool hasNumber = false;
    const auto flush = [&] {
        // Called at each separator and once at the end. "of" is dropped for its two characters,
        // while "q3" stays because of its digit.
        if (piece.size() > 2 || (!piece.isEmpty() && hasNumber))
            out.append(piece);
        piece.clear();
        hasNumber = false;
    };
    for (const QChar c : query.toLower()) {
        if (c.isLetterOrNumber()) {
            piece.append(c);
            hasNumber = hasNumber || c.isNumber();
        } else {
            flush();
        }
    }
    // The last piece has no separator after it, so it is closed here.
    flush();
    return out;
}

int matchCount(const QString& text, const QStringList& terms)
{
    const QString lowered = text.toLower();
    int count = 0;
    for (const QString& term : terms)
        eachWholeWord(lowered, term, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

MarkedText marked(const QString& text, const QStringList& terms)
{
    MarkedText out{text, {}};
    const QString lowered = text.toLower();
    // Offsets found in the lower-cased text are only valid in the text when lower-casing kept its length.
    if (lowered.size() != text.size())
        return out;
    // Marks come out grouped by term, not by position in the text; a caller that needs the
    // earliest must look for it, as moment does.
    for (const QString& term : terms)
        eachWholeWord(lowered, term, [&](qsizetype at, qsizetype length) { out.marks.push_back({at, length}); });
    return out;
}

std::optional<MarkedText> snippet(const SearchPassage& passage, const QString& query)
{
    const SearchSource& source = passage.source;
    if (source.kind == SearchKind::meeting || (passage.visual && source.kind == SearchKind::video))
        return std::nullopt;
    // A document's own direction controls could turn the rest of the row around; an older index still holds them.
    QString cleaned = OutsideText::withoutOverrides(passage.text);
    // One character replaces one character, so words on either side of a line break stay apart.
    cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || cleaned == source.title)
        return std::nullopt;
    const QStringList words = terms(query);
    const QString lowered = cleaned.toLower();
    qsizetype first = -1;
    for (const QString& term : words) {
        // This finds a term inside longer words too, so the excerpt can open near a place that
        // marked then leaves unmarked.
        const qsizetype at = lowered.indexOf(term);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    qsizetype start = 0;
    // A match within the first 61 characters keeps the excerpt at the beginning. A match at 100
    // gives start 60, then steps back to the nearest space so that no word is cut, or to 0 if
    // there is none.
    if (first >= 61) {
        start = first - 40;
        while (start > 0 && cleaned.at(start) != QLatin1Char(' '))
            --start;
    }
    QString excerpt = cleaned.mid(start);
    qsizetype from = 0, to = excerpt.size();
    // After a cut the excerpt begins with the space it was cut at, which must go before the
    // ellipsis is put in front.
    while (from < to && isSpace(excerpt.at(from)))
        ++from;
    while (to > from && isSpace(excerpt.at(to - 1)))
        --to;
    excerpt = excerpt.mid(from, to - from);
    if (start > 0)
        excerpt.prepend(QChar(0x2026));
    // Marking comes last, so the offsets already count the ellipsis.
    return marked(excerpt, words);
}

QString clock(double seconds)
{
    // The check comes before the cast because converting NaN or infinity to an integer is
    // undefined. 125.9 gives "2:05" and 3725 gives "62:05".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool isFileKind(SearchKind kind)
{
    return kind == SearchKind::document || kind == SearchKind::image || kind == SearchKind::video;
}

QString title(const SearchPassage& passage)
{
    const SearchSource& s = passage.source;
    return isFileKind(s.kind) && s.title != recordingTitle ? s.title : s.meetingTitle;
}

// Finds the match's line and offset in the window, finds the same line in the transcript by start
// time and text, then narrows it down to a word if the line has word times.
std::optional<double> moment(const SearchPassage& passage, const QStringList& terms,
                             const std::vector<TranscriptLine>& lines)
{
    if (passage.source.kind != SearchKind::transcript || !passage.seconds || lines.empty())
        return std::nullopt;
    const MarkedText found = marked(passage.text, terms);
    if (found.marks.empty())
        return std::nullopt;
    qsizetype first = found.marks.front().start;
    for (const MarkedText::Range& r : found.marks)
        first = std::min(first, r.start);
    // The window's lines (as it was cut: one line of the transcript each, "who: " before the text when named),
    // which of them holds the match, and where in it.
    const QStringList windowLines = passage.text.split(QLatin1Char('\n'));
    qsizetype target = 0;
    qsizetype at = first;
    // The extra 1 is the line break. In "ab\ncd" a match at 4 becomes offset 1 in the second line.
    while (target + 1 < windowLines.size() && at > windowLines[target].size()) {
        at -= windowLines[target].size() + 1;
        ++target;
    }
    const auto spoken = [](const TranscriptLine& line) {
        return line.who ? *line.who + QStringLiteral(": ") + line.text : line.text;
    };
    for (size_t start = 0; start < lines.size(); ++start) {
        // Several lines can share a start time, so a candidate whose text differs is skipped and
        // the search goes on.
        if (std::fabs(lines[start].start - *passage.seconds) > 1e-6)
            continue;
        // The window from this line on, blank lines left out as the window left them out.
        size_t j = start;
        qsizetype offset = -1;
        // Window line and transcript line advance together, and only lines up to the one with the
        // match have to agree.
        for (qsizetype w = 0; w <= target; ++w, ++j) {
            while (j < lines.size() && lines[j].text.trimmed().isEmpty())
                ++j;
            if (j >= lines.size())
                break;
            const QString said = spoken(lines[j]);
            // A window of one line may be a piece of a line too long for one window.
            const qsizetype inLine = said == windowLines[w] ? 0 : windowLines.size() == 1 ? said.indexOf(windowLines[w]) : -1;
            if (inLine < 0)
                break;
            if (w == target)
                offset = inLine + at;
        }
        if (offset < 0)
            continue;
        // The loop moved j on once more after the target line, hence the step back.
        const TranscriptLine& line = lines[j - 1];
        // Takes off the name and ": ". With "Anna", offset 9 becomes 3. A match inside the name
        // itself turns negative and falls through to the line's start.
        const qsizetype inText = offset - (line.who ? line.who->size() + 2 : 0);
        if (inText >= 0 && line.words) {
            // The line's words in order through its text: the word the match falls in (or just before).
            qsizetype cursor = 0;
            for (const TranscriptWord& word : *line.words) {
                const QString piece = word.w.trimmed();
                if (piece.isEmpty())
                    continue;
                // Searching from the cursor keeps a repeated word from being found at its earlier
                // place. In "so the budget" a match at 7 passes "so" (ends at 2) and "the" (ends
                // at 6) and stops at "budget".
                const qsizetype from = line.text.indexOf(piece, cursor, Qt::CaseInsensitive);
                if (from < 0)
                    break;
                cursor = from + piece.size();
                if (inText < cursor)
                    return std::isfinite(word.s) && word.s >= 0 ? word.s : line.start;
            }
        }
        return line.start;
    }
    return std::nullopt;
}

} // namespace SearchRow

namespace SearchResultRow {

std::optional<QString> badge(const SearchPassage& passage)
{
    // Tests whether a time is set, not its value, so a hit at the very beginning shows "0:00".
    if (passage.seconds)
        return SearchRow::clock(*passage.seconds);
    if (passage.page)
        return QStringLiteral("p.") + QString::number(*passage.page);
    return std::nullopt;
}

QString scopedTitle(const SearchPassage& passage)
{
    if (passage.visual && passage.source.kind == SearchKind::video)
        return QStringLiteral("On screen");
    if (passage.source.kind == SearchKind::meeting)
        return QStringLiteral("Meeting details");
    return passage.source.title;
}

QString subtitle(const SearchPassage& passage)
{
    const SearchSource& s = passage.source;
    QString date = DateFormat::format(s.date, QStringLiteral("d MMM"));
    // The prefix goes into the date itself, so each return below carries it.
    if (s.meetingKey == SampleMeeting::key)
        date = QStringLiteral("Sample") + Labels::separator + date;
    // Must come before the file kinds, which include video and would show the meeting's title
    // here.
    if (passage.visual && s.kind == SearchKind::video)
        return recordingTitle + Labels::separator + date;
    if (SearchRow::isFileKind(s.kind))
        return (s.title == recordingTitle ? recordingTitle : s.meetingTitle) + Labels::separator + date;
    if (s.kind == SearchKind::meeting)
        return date;
    return s.title + Labels::separator + date;
}

} // namespace SearchResultRow
