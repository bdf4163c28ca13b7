/*
 * Keeps the shown position, play state, active transcript line and caption in step with a player
 * that answers asynchronously. Player reports come in through statusReported, timeReported and
 * rateReported, user requests through seek, skip, scrub, togglePlay and setRate. Changes of
 * position or play state go through setters that emit on change and are followed by
 * refreshActiveLine, which ends in refreshCaption. m_seeking, m_seekGeneration and m_pendingSeek
 * decide whose position counts, so seek, seekCompleted, skip and timeReported have to agree on
 * them.
 */
#include "recordings/PlaybackModel.h"

#include "base/LogCategories.h"
#include "platform/FfmpegPlayer.h"

#include <algorithm>
#include <cmath>

namespace {

// The player's reports come every quarter second of playing.
constexpr double kTickSeconds = 0.25;
// A seek may land this much before its target, never after it.
constexpr double kToleranceBefore = 0.33;
// A line lights this long before its start.
constexpr double kLineLead = 0.05;
// A finished movie starts over when play is asked this close to its end.
constexpr double kEndSlack = 0.25;
// Skips forward stop this short of the end.
constexpr double kSkipEndGap = 0.1;

// Times go to the player in 1/600 s, as the movie's own time base does.
double onTimescale(double seconds)
{
    // Rounds to the nearest step: 12.3456 × 600 = 7407.36 becomes 7407, which is 12.345 s.
    return std::round(seconds * 600.0) / 600.0;
}

double finiteOrZero(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

QString oneDecimal(double seconds)
{
    return QString::asprintf("%.1f", seconds);
}

} // namespace

PlaybackModel::PlaybackModel(std::unique_ptr<PlayerBackend> player, QObject* parent)
    : QObject(parent), m_player(std::move(player))
{
    PlayerBackend* p = m_player.get();
    // The status is followed from its present value on, so a player that is ready already is taken up at once.
    m_statusObservation = connect(p, &PlayerBackend::statusChanged, this, &PlaybackModel::statusReported);
    statusReported();
    // A report delivered after the model has been deleted finds the QPointer null and does
    // nothing.
    m_observer = p->addPeriodicTimeObserver(kTickSeconds, [self = QPointer<PlaybackModel>(this)](double seconds) {
        if (self)
            self->timeReported(seconds);
    });
    m_rateObservation = connect(p, &PlayerBackend::rateChanged, this, &PlaybackModel::rateReported);
    // A player handed over while already running may send no further rateChanged, so its rate is
    // read once here.
    rateReported();
}

PlaybackModel::~PlaybackModel()
{
    // Emitted from the destructor's body, while m_player still exists; the members are destroyed
    // only afterwards.
    emit releasing();
}

PlaybackModel* PlaybackModel::load(const QString& path, QObject* parent)
{
    return new PlaybackModel(FfmpegPlayer::open(path), parent);
}

void PlaybackModel::setThemName(const std::optional<QString>& name)
{
    if (m_themName == name)
        return;
    m_themName = name;
    emit themNameChanged();
    refreshCaption();
}

void PlaybackModel::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void PlaybackModel::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void PlaybackModel::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void PlaybackModel::setRate(float rate)
{
    if (m_rate != rate) {
        m_rate = rate;
        emit rateChanged();
    }
    // While a seek holds the player paused nothing needs sending, because seekCompleted reads
    // m_rate when it resumes.
    if (m_isPlaying)
        m_player->play(m_rate);
}

std::vector<PlaybackModel::LineStart> PlaybackModel::startsOf(const std::vector<TranscriptLine>& lines)
{
    std::vector<LineStart> starts;
    starts.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        starts.push_back({lines[i].start, int(i)});
    // Ties are ordered by index, so of several lines with the same start activeLineAt picks the
    // last one in the transcript.
    std::stable_sort(starts.begin(), starts.end(), [](const LineStart& a, const LineStart& b) {
        return a.time < b.time || (a.time == b.time && a.index < b.index);
    });
    return starts;
}

std::optional<int> PlaybackModel::activeLineAt(const std::vector<LineStart>& starts, double time, bool playing)
{
    // A paused movie at position 0 has no active line; once playing, a line that starts at 0
    // lights at once.
    if ((!playing && !(time > 0)) || starts.empty())
        return std::nullopt;
    const double limit = time + kLineLead;
    // The number of starts at or before the limit.
    std::size_t lower = 0, upper = starts.size();
    // Binary search over the sorted starts. With starts 0, 2 and 5 and time 1.96 the limit is
    // 2.01: mid 1 moves lower to 2, mid 2 moves upper to 2, and the entry before it, the line
    // starting at 2, is active.
    while (lower < upper) {
        const std::size_t mid = (lower + upper) / 2;
        if (starts[mid].time > limit)
            upper = mid;
        else
            lower = mid + 1;
    }
    if (lower == 0)
        return std::nullopt;
    return starts[lower - 1].index;
}

void PlaybackModel::setLines(std::vector<TranscriptLine> lines)
{
    // Compared before the move below empties the argument; the signal waits until m_lineStarts
    // matches the new lines too.
    const bool changed = lines != m_lines;
    m_lines = std::move(lines);
    m_lineStarts = startsOf(m_lines);
    if (changed)
        emit linesChanged();
    refreshActiveLine();
}

void PlaybackModel::refreshActiveLine()
{
    const std::optional<int> line = activeLineAt(m_lineStarts, m_currentTime, m_isPlaying);
    if (line != m_activeLine) {
        m_activeLine = line;
        emit activeLineChanged();
    }
    // Runs even when the active line stayed the same, because a caption also expires as time
    // passes.
    refreshCaption();
}

std::optional<TranscriptLine> PlaybackModel::caption() const
{
    // A handler of linesChanged can get here while m_activeLine still refers to the previous,
    // perhaps longer, transcript.
    if (!m_activeLine || *m_activeLine < 0 || std::size_t(*m_activeLine) >= m_lines.size())
        return std::nullopt;
    const std::size_t index = std::size_t(*m_activeLine);
    const TranscriptLine& line = m_lines[index];
    const double characters = double(line.text.toUcs4().size());
    // The caption stays for one second per 14 characters but at least 4 s: 28 characters give 4 s,
    // 140 give 10 s. Code points are counted, so a surrogate pair is one character.
    double end = line.start + std::max(characters / 14.0, 4.0);
    // Cut short at the start of the following line in the list, so a 10 s caption whose successor
    // starts after 6 s ends at 6 s.
    if (index + 1 < m_lines.size())
        end = std::min(end, m_lines[index + 1].start);
    if (m_currentTime <= end)
        return line;
    return std::nullopt;
}

void PlaybackModel::refreshCaption()
{
    std::optional<TranscriptLine> now = caption();
    // Compares the whole line and not just its index, so a line whose text was edited is published
    // again.
    if (now == m_caption)
        return;
    m_caption = std::move(now);
    emit captionChanged();
}

QString PlaybackModel::captionId() const
{
    return m_caption ? m_caption->id.toString(QUuid::WithoutBraces) : QString();
}

QString PlaybackModel::captionName() const
{
    if (!m_caption)
        return {};
    if (m_caption->who)
        return *m_caption->who;
    return TranscriptLine::label(m_caption->speaker, m_themName);
}

bool PlaybackModel::captionMine() const
{
    return m_caption && m_caption->speaker == TranscriptLine::Speaker::me;
}

QString PlaybackModel::captionText() const
{
    return m_caption ? m_caption->text : QString();
}

void PlaybackModel::seek(double seconds, bool playAfterSeek)
{
    setCurrentTime(seconds);
    refreshActiveLine();
    m_pendingSeek.reset();
    m_resumeAfterSeek = playAfterSeek;
    if (m_player->status() != PlayerBackend::Status::ready) {
        m_pendingSeek = PendingSeek{seconds, playAfterSeek};
        return;
    }
    // Raised before the cancel below, so a completion reported for a cancelled seek already
    // carries an old generation and cannot clear m_seeking for this one.
    const std::int64_t generation = ++m_seekGeneration;
    m_player->pause();
    m_player->cancelPendingSeeks();
    m_seeking = true;
    QElapsedTimer started;
    started.start();
    // The player gets 0 for NaN or a negative time.
    const double target = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
    m_player->seek(onTimescale(target), kToleranceBefore, 0.0,
                   [self = QPointer<PlaybackModel>(this), generation, seconds, playAfterSeek, started](bool finished) {
                       if (self)
                           self->seekCompleted(generation, seconds, playAfterSeek, started, finished);
                   });
}

void PlaybackModel::scrub(double seconds)
{
    // Works on the player alone: neither m_currentTime nor the seek generation changes, so a seek
    // already under way still completes as the newest.
    if (m_player->status() != PlayerBackend::Status::ready || !std::isfinite(seconds))
        return;
    m_player->scrub(onTimescale(std::max(0.0, seconds)), kToleranceBefore);
}

void PlaybackModel::seekCompleted(std::int64_t generation, double target, bool play, const QElapsedTimer& started,
                                  bool finished)
{
    // Must come before m_seeking is cleared: a newer seek is still out, and time reports have to
    // stay ignored until it completes.
    if (generation != m_seekGeneration) {
        qCInfo(lcPlayback).noquote() << QStringLiteral("seek to ") + oneDecimal(target) + QStringLiteral("s superseded");
        return;
    }
    // Cleared for an unfinished seek as well, otherwise time reports would stay ignored; playing
    // is not resumed in that case.
    m_seeking = false;
    if (!finished) {
        qCInfo(lcPlayback).noquote() << QStringLiteral("seek to ") + oneDecimal(target) + QStringLiteral("s did not finish");
        return;
    }
    // Shows the requested time and not the landing place, which may be slightly earlier: a seek to
    // 10 that lands at 9.8 still lights the line starting at 10.
    setCurrentTime(target);
    refreshActiveLine();
    if (play)
        m_player->play(m_rate);
    qCInfo(lcPlayback).noquote() << QStringLiteral("seek to ") + oneDecimal(target) + QStringLiteral("s landed in ") +
                                        QString::number(started.elapsed()) + QStringLiteral(" ms");
}

void PlaybackModel::skip(double seconds)
{
    double base = m_currentTime;
    // seek pauses the player, so during a seek m_isPlaying no longer tells what the user wanted;
    // m_resumeAfterSeek does. A seek waiting for the movie overrides both, so two skips of 10 from
    // 20 add up to 40.
    bool play = m_seeking ? m_resumeAfterSeek : m_isPlaying;
    if (m_pendingSeek) {
        base = m_pendingSeek->seconds;
        play = m_pendingSeek->play;
    }
    double target = base + seconds;
    if (std::isnan(target) || target < 0)
        target = 0;
    // With a length of 60, skipping 10 from 55 gives 65 and is cut to 59.9. A length of 0 means it
    // is not known yet, and no end limit applies.
    if (std::isfinite(m_duration) && m_duration > 0)
        target = std::min(target, std::max(m_duration - kSkipEndGap, 0.0));
    seek(target, play);
}

void PlaybackModel::togglePlay()
{
    if (m_isPlaying) {
        m_player->pause();
        return;
    }
    // With a length of 60, a position from 59.75 on restarts the movie; the known-length check
    // keeps a movie of unknown length from counting as finished.
    if (m_duration > 0 && m_currentTime >= m_duration - kEndSlack) {
        seek(0, true);
        return;
    }
    m_player->play(m_rate);
}

void PlaybackModel::stop()
{
    // Paused before the connections are cut, so a rate report sent during the call still updates
    // m_isPlaying.
    m_player->pause();
    if (m_observer) {
        m_player->removeTimeObserver(*m_observer);
        m_observer.reset();
    }
    disconnect(m_rateObservation);
    disconnect(m_statusObservation);
}

void PlaybackModel::statusReported()
{
    if (m_player->status() != PlayerBackend::Status::ready)
        return;
    const double length = m_player->duration();
    // An unusable length is stored as 0, which skip and togglePlay treat as unknown.
    setDuration(std::isfinite(length) && length > 0 ? length : 0.0);
    if (m_pendingSeek) {
        // Copied because the reset, here and again inside seek, destroys the stored request.
        const PendingSeek waiting = *m_pendingSeek;
        m_pendingSeek.reset();
        seek(waiting.seconds, waiting.play);
    }
}

void PlaybackModel::timeReported(double seconds)
{
    // Until the seek completes the player may still report the old position, which would make the
    // shown one jump back.
    if (m_seeking)
        return;
    setCurrentTime(finiteOrZero(seconds));
    refreshActiveLine();
}

void PlaybackModel::rateReported()
{
    // Set before the refresh, since activeLineAt depends on the play state at position 0.
    setIsPlaying(m_player->rate() > 0);
    refreshActiveLine();
}
