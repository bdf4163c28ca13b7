#include "searchui/SearchRow.h"

#include "base/DateFormat.h"
#include "library/Models.h"

#include <cmath>

namespace {

const QString recordingTitle = QStringLiteral("Recording");
const QString dot = QStringLiteral(" \u00B7 ");

// The whole-word occurrences of one term in an already lower-cased text: no letter just before or just after.
template<typename Found>
void eachWholeWord(const QString& lowered, const QString& term, Found found)
{
    if (term.isEmpty())
        return;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = lowered.indexOf(term, from, Qt::CaseSensitive);
        if (at < 0)
            return;
        const qsizetype end = at + term.size();
        const bool openBefore = at == 0 || !lowered.at(at - 1).isLetter();
        const bool openAfter = end >= lowered.size() || !lowered.at(end).isLetter();
        if (openBefore && openAfter)
            found(at, term.size());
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
    for (const QString& term : terms)
        eachWholeWord(lowered, term, [&](qsizetype at, qsizetype length) { out.marks.push_back({at, length}); });
    return out;
}

std::optional<MarkedText> snippet(const SearchPassage& passage, const QString& query)
{
    const SearchSource& source = passage.source;
    if (source.kind == SearchKind::meeting || (passage.visual && source.kind == SearchKind::video))
        return std::nullopt;
    QString cleaned = passage.text;
    cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || cleaned == source.title)
        return std::nullopt;
    const QStringList words = terms(query);
    const QString lowered = cleaned.toLower();
    qsizetype first = -1;
    for (const QString& term : words) {
        const qsizetype at = lowered.indexOf(term);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    qsizetype start = 0;
    if (first >= 61) {
        start = first - 40;
        while (start > 0 && cleaned.at(start) != QLatin1Char(' '))
            --start;
    }
    QString excerpt = cleaned.mid(start);
    qsizetype from = 0, to = excerpt.size();
    while (from < to && isSpace(excerpt.at(from)))
        ++from;
    while (to > from && isSpace(excerpt.at(to - 1)))
        --to;
    excerpt = excerpt.mid(from, to - from);
    if (start > 0)
        excerpt.prepend(QChar(0x2026));
    return marked(excerpt, words);
}

QString clock(double seconds)
{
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

} // namespace SearchRow

namespace SearchResultRow {

std::optional<QString> badge(const SearchPassage& passage)
{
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
    if (s.meetingKey == SampleMeeting::key)
        date = QStringLiteral("Sample") + dot + date;
    if (passage.visual && s.kind == SearchKind::video)
        return recordingTitle + dot + date;
    if (SearchRow::isFileKind(s.kind))
        return (s.title == recordingTitle ? recordingTitle : s.meetingTitle) + dot + date;
    if (s.kind == SearchKind::meeting)
        return date;
    return s.title + dot + date;
}

} // namespace SearchResultRow
