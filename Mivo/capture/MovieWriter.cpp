#include "capture/MovieWriter.h"
#include "base/MonotonicClock.h"
#include "base/LogCategories.h"
#include "platform/FfmpegMovieFile.h"
#include <algorithm>

std::int64_t SampleWriter::videoBitRate(int width, int height)
{
    const std::int64_t pixels = std::int64_t(width) * std::int64_t(height);
    const double bits = std::clamp(double(pixels) * 30.0 * 0.06, 4'000'000.0, 16'000'000.0);
    return std::int64_t(bits);
}

MovieFileSettings SampleWriter::takeSettings(int width, int height)
{
    MovieFileSettings settings;
    settings.width = width;
    settings.height = height;
    settings.videoBitRate = videoBitRate(width, height);
    settings.frameRate = 30;
    settings.keyFrameInterval = 30;
    settings.busyKeyFrameInterval = 15;
    settings.keyFrameSpacing = kNanosPerSecond;
    return settings;
}

std::shared_ptr<SampleWriter> SampleWriter::create(const QString& path, int width, int height, SampleQueueHop queue)
{
    return create(path, takeSettings(width, height), std::move(queue));
}

std::shared_ptr<SampleWriter> SampleWriter::create(const QString& path, const MovieFileSettings& settings,
                                                   SampleQueueHop queue)
{
    auto file = FfmpegMovieFile::create(path, settings);
    return std::make_shared<SampleWriter>(std::move(file), std::move(queue));
}

SampleWriter::SampleWriter(std::unique_ptr<MovieFile> file, SampleQueueHop queue)
    : m_file(std::move(file)), m_queue(std::move(queue))
{
}

SampleWriter::~SampleWriter() = default;

void SampleWriter::refusedByFailedFile()
{
    ++m_dropped;
    if (m_failureTold)
        return;
    m_failureTold = true;
    const QString description = m_file->errorDescription().value_or(QStringLiteral("unknown"));
    qCWarning(lcWriter).noquote() << QStringLiteral("the file can no longer be written — ") + description;
    if (m_onFailure)
        m_onFailure(description);
}

std::optional<MediaTime> SampleWriter::admit(MediaTime t, Track track, MediaTime length)
{
    if (const auto status = m_file->status(); status != MovieFileStatus::writing) {
        if (status == MovieFileStatus::failed)
            refusedByFailedFile();
        return std::nullopt;
    }
    if (m_paused || t >= m_pauseAskedAt.load())
        return std::nullopt;
    // The first sample stamped after the pause began takes the whole gap into the offset; an earlier one (still
    // in flight when the pause began) is written with the old offset and leaves the mark for a later sample.
    if (m_pauseBeganAt && t > *m_pauseBeganAt) {
        m_timeOffset += t - *m_pauseBeganAt;
        m_pauseBeganAt.reset();
    }
    const MediaTime emitted = t - m_timeOffset;
    if (!m_sessionStarted) {
        // Audio before the first screen frame is neither written nor counted.
        if (track != Track::video)
            return std::nullopt;
        m_file->startSession(emitted);
        m_sessionStarted = true;
    }
    // A frame must come after the one before; a block of sound only has to reach past the end of what its track
    // was given (the file leaves out the part it had already): the microphone's cleaned pieces are stamped from
    // the blocks they came from, whose stamps the sound server corrects back by a few milliseconds now and then,
    // so a piece can begin before the one before it began.
    if (auto last = m_lastEmitted.find(track); last != m_lastEmitted.end() && emitted + length <= last->second) {
        ++m_dropped;
        return std::nullopt;
    }
    return emitted;
}

void SampleWriter::accepted(bool ok, MediaTime emitted, Track track, MediaTime length)
{
    if (ok) {
        m_lastEmitted[track] = std::max(m_lastEmitted.count(track) ? m_lastEmitted[track] : emitted, emitted + length);
        return;
    }
    if (m_file->status() == MovieFileStatus::failed)
        return refusedByFailedFile();
    const int dropped = ++m_dropped;
    if (dropped == 1 || dropped % 500 == 0) {
        QString line = QStringLiteral("dropped %1 sample(s)").arg(dropped);
        if (auto error = m_file->errorDescription())
            line += QStringLiteral(" — ") + *error;
        qCInfo(lcWriter).noquote() << line;
    }
}

void SampleWriter::append(const MovieVideoFrame& frame)
{
    const auto emitted = admit(frame.pts, Track::video, 0);
    if (!emitted)
        return;
    MovieVideoFrame retimed = frame;
    retimed.pts = *emitted;
    const bool ok = m_file->isReadyForMoreMediaData(Track::video) && m_file->appendVideo(retimed);
    accepted(ok, *emitted, Track::video, 0);
}

void SampleWriter::append(const MovieAudioSamples& samples, Track track)
{
    if (track == Track::video)
        return;
    const MediaTime length = samples.sampleRate > 0 ? MediaTime(samples.frames) * kNanosPerSecond / samples.sampleRate : 0;
    const auto emitted = admit(samples.pts, track, length);
    if (!emitted)
        return;
    MovieAudioSamples retimed = samples;
    retimed.pts = *emitted;
    const bool ok = m_file->isReadyForMoreMediaData(track) && m_file->appendAudio(track, retimed);
    accepted(ok, *emitted, track, length);
}

void SampleWriter::setPaused(bool paused)
{
    setPaused(paused, MonotonicClock::nowNs());
}

void SampleWriter::setPaused(bool paused, MediaTime hostTime)
{
    if (paused)
        m_pauseAskedAt = hostTime;
    m_queue([&] {
        m_paused = paused;
        // Resuming keeps the mark: the first sample after it takes the gap into the offset.
        if (paused)
            m_pauseBeganAt = hostTime;
        else
            m_pauseAskedAt = kNoPause;
    });
}

std::optional<MivoError> SampleWriter::finish()
{
    m_queue([&] { m_file->markInputsFinished(); });
    if (m_file->status() == MovieFileStatus::writing)
        m_file->finishWriting();
    if (m_file->status() == MovieFileStatus::failed) {
        const QString description = m_file->errorDescription().value_or(QStringLiteral("unknown"));
        qCWarning(lcWriter).noquote() << QStringLiteral("FAILED — ") + description;
        return MivoError(description);
    }
    if (const int dropped = m_dropped.load(); dropped > 0)
        qCInfo(lcWriter).noquote() << QStringLiteral("finished with %1 dropped sample(s)").arg(dropped);
    if (m_file->status() != MovieFileStatus::completed)
        return MivoError(QStringLiteral("The recording file could not be finished."));
    return std::nullopt;
}

void SampleWriter::cancel()
{
    m_queue([&] { m_file->cancelWriting(); });
}
