#include "searchui/SearchPreview.h"

#include "base/DateFormat.h"
#include "library/Models.h"
#include "searchui/SearchRow.h"
#include "summaries/MeetingSummary.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace SearchPreviewPane {
namespace {

QStringList words(const QString& text)
{
    QStringList out;
    QString piece;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            piece.append(c);
        } else if (!piece.isEmpty()) {
            out.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        out.append(piece);
    return out;
}

} // namespace

bool hasWords(const QString& text, const QString& query)
{
    QStringList wanted;
    for (const QString& w : words(query))
        if (w.size() > 2)
            wanted.append(w);
    if (wanted.isEmpty())
        return false;
    const QStringList have = words(text);
    const QSet<QString> set(have.begin(), have.end());
    return std::any_of(wanted.begin(), wanted.end(), [&](const QString& w) { return set.contains(w); });
}

Reason reason(const SearchPassage& passage, const QString& query)
{
    const SearchSource& s = passage.source;
    const bool has = hasWords(passage.text, query);
    const QString at = passage.seconds ? QStringLiteral(" at ") + SearchRow::clock(*passage.seconds) : QString();
    const QString onPage = passage.page ? QStringLiteral(" on page ") + QString::number(*passage.page) : QString();
    switch (s.kind) {
    case SearchKind::video:
        if (passage.visual)
            return {QStringLiteral("eye"), QStringLiteral("Matches what was on screen") + at};
        return {QStringLiteral("play.rectangle"), QStringLiteral("Matches the recording") + at};
    case SearchKind::transcript:
        return {QStringLiteral("waveform"),
                (has ? QStringLiteral("Has your words, said") : QStringLiteral("Matches what was said")) + at};
    case SearchKind::note:
        return {QStringLiteral("text.alignleft"),
                (has ? QStringLiteral("Has your words in the ") : QStringLiteral("Matches the ")) + s.title.toLower()};
    case SearchKind::document:
        return {QStringLiteral("doc.text.magnifyingglass"),
                (has ? QStringLiteral("Has your words") : QStringLiteral("Matches the text")) + onPage};
    case SearchKind::image:
        return {QStringLiteral("photo"),
                has ? QStringLiteral("Has your words in the picture") : QStringLiteral("Matches the picture")};
    case SearchKind::meeting:
    case SearchKind::all:
        break;
    }
    return {QStringLiteral("calendar"), QStringLiteral("Matches the meeting details")};
}

QString primaryTitle(const SearchPassage& passage)
{
    const SearchSource& s = passage.source;
    switch (s.kind) {
    case SearchKind::transcript:
    case SearchKind::video:
        return passage.seconds ? QStringLiteral("Open at ") + SearchRow::clock(*passage.seconds)
                               : QStringLiteral("Open recording");
    case SearchKind::note:
        return QStringLiteral("Open ") + s.title.toLower();
    case SearchKind::document:
    case SearchKind::image:
        return QStringLiteral("Open file");
    case SearchKind::meeting:
    case SearchKind::all:
        break;
    }
    return QStringLiteral("Open meeting");
}

bool hasMedia(const SearchPassage& passage)
{
    const SearchKind k = passage.source.kind;
    return k == SearchKind::transcript || k == SearchKind::document || k == SearchKind::image || k == SearchKind::video;
}

bool playable(const SearchPassage& passage)
{
    return passage.source.kind == SearchKind::transcript || passage.source.kind == SearchKind::video;
}

SearchPassage saidPassage(const SearchPassage& passage, const TranscriptLine& line)
{
    const SearchSource& from = passage.source;
    SearchPassage out;
    out.id = passage.id + QStringLiteral("#said");
    out.source = SearchSource(from.id + QStringLiteral("#said"), from.meetingKey, from.meetingTitle, from.date, from.people,
                              SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt, std::nullopt,
                              QStringLiteral("recording"));
    out.text = line.text;
    out.seconds = line.start;
    return out;
}

std::optional<SearchPassage> relatedMedia(const SearchPassage& passage, const QStringList& terms,
                                          const std::vector<SearchPassage>& hits,
                                          const std::function<std::vector<TranscriptLine>()>& transcript,
                                          bool hasRecording)
{
    for (const SearchPassage& other : hits) {
        if (other.source.meetingKey != passage.source.meetingKey || other.id == passage.id || !hasMedia(other))
            continue;
        if (other.source.kind == SearchKind::video && other.visual)
            continue;
        if (SearchRow::matchCount(other.text, terms) > 0)
            return other;
    }
    if (!hasRecording || !transcript)
        return std::nullopt;
    const std::vector<TranscriptLine> lines = transcript();
    const TranscriptLine* best = nullptr;
    int bestScore = 0;
    for (const TranscriptLine& line : lines) {
        const int score = SearchRow::matchCount(line.text, terms);
        if (score <= 0)
            continue;
        if (!best || score > bestScore || (score == bestScore && line.start < best->start)) {
            best = &line;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return saidPassage(passage, *best);
}

QString when(const QDateTime& date, bool use24Hour)
{
    const bool thisYear = date.date().year() == QDateTime::currentDateTime().date().year();
    const QString day = DateFormat::format(date, thisYear ? QStringLiteral("EEE d MMM") : QStringLiteral("EEE d MMM yyyy"));
    return day + QStringLiteral(" \u00B7 ") + DateFormat::timeOfDay(date, use24Hour);
}

std::vector<Content> contents(const Meeting& meeting)
{
    std::vector<Content> out;
    if (meeting.videoFilename() || meeting.audioFilename()) {
        QString text = QStringLiteral("Recorded");
        if (const auto length = meeting.durationLabel())
            text += QStringLiteral(" \u00B7 ") + *length;
        out.push_back({QStringLiteral("record.circle"), text});
    }
    if (meeting.hasScript())
        out.push_back({QStringLiteral("scroll"), QStringLiteral("Talking points")});
    const size_t files = meeting.resources().size();
    if (files > 0)
        out.push_back({QStringLiteral("folder"),
                       QString::number(files) + (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))});
    return out;
}

QString kindGlyph(SearchKind kind)
{
    switch (kind) {
    case SearchKind::all:
        return QStringLiteral("magnifyingglass");
    case SearchKind::meeting:
        return QStringLiteral("calendar");
    case SearchKind::transcript:
        return QStringLiteral("captions.bubble");
    case SearchKind::note:
        return QStringLiteral("text.alignleft");
    case SearchKind::document:
        return QStringLiteral("doc");
    case SearchKind::image:
        return QStringLiteral("photo");
    case SearchKind::video:
        return QStringLiteral("play.rectangle");
    }
    return QStringLiteral("magnifyingglass");
}

std::optional<QUrl> recordingURL(const SearchPassage& passage, const Meeting* meeting, const QString& mediaDirectory)
{
    if (!meeting)
        return passage.source.url;
    const std::optional<QString> name = meeting->videoFilename() ? meeting->videoFilename() : meeting->audioFilename();
    if (!name)
        return passage.source.url;
    return QUrl::fromLocalFile(QDir(mediaDirectory).filePath(*name));
}

std::optional<Gist> gist(const Meeting& meeting, const std::vector<TranscriptLine>& lines)
{
    if (meeting.summaryJSON()) {
        if (const auto summary = MeetingSummary::decode(meeting.summaryJSON()->toUtf8());
            summary && !summary->overview.trimmed().isEmpty())
            return Gist{QStringLiteral("Summary"), summary->overview};
    }
    // What was said: each line as the transcript shows it (a line of no letters or digits is left out).
    QString said;
    for (const TranscriptLine& line : lines) {
        const std::optional<QString> text = TranscriptLine::displayText(line.text);
        if (!text)
            continue;
        if (!said.isEmpty())
            said += QLatin1Char(' ');
        said += *text;
    }
    if (said.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).isEmpty())
        return std::nullopt;
    if (said.size() > 280)
        said = said.left(280) + QChar(0x2026);
    return Gist{QStringLiteral("What was said"), said};
}

double clampedFraction(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return 0;
    return std::clamp(*fraction, 0.0, 1.0);
}

int percent(std::optional<double> fraction) { return int(std::floor(clampedFraction(fraction) * 100 + 1e-9)); }

} // namespace SearchPreviewPane
