/*
 * Appends are stored in movie time, and finishing turns the preset outcome into a status. The
 * mutex covers the list, the session start and the error texts, while the status and the switches
 * are atomics read without it. A refused append records nothing.
 */
#include "doubles/FakeMovieFile.h"

std::optional<QString> FakeMovieFile::errorDescription() const
{
    std::lock_guard guard(m_lock);
    return m_error;
}

void FakeMovieFile::startSession(MediaTime sourceTime)
{
    std::lock_guard guard(m_lock);
    m_sessionStart = sourceTime;
}

bool FakeMovieFile::isReadyForMoreMediaData(MovieTrack) const
{
    return m_ready;
}

bool FakeMovieFile::appendVideo(const MovieVideoFrame& frame)
{
    if (m_refuses)
        return false;
    std::lock_guard guard(m_lock);
    // With a session start of 5000, a pts of 5300 is stored as 300; before startSession the pts is
    // stored unchanged.
    m_appended.push_back({MovieTrack::video, frame.pts - m_sessionStart.value_or(0), 0});
    return true;
}

bool FakeMovieFile::appendAudio(MovieTrack track, const MovieAudioSamples& samples)
{
    if (m_refuses)
        return false;
    std::lock_guard guard(m_lock);
    m_appended.push_back({track, samples.pts - m_sessionStart.value_or(0), samples.frames});
    return true;
}

void FakeMovieFile::finishWriting()
{
    if (m_finishIncomplete)
        return;
    std::lock_guard guard(m_lock);
    if (!m_finishFailure.isEmpty()) {
        // The error is set before the status, so a thread that sees failed also finds its
        // description.
        m_error = m_finishFailure;
        m_status = MovieFileStatus::failed;
    } else {
        m_status = MovieFileStatus::completed;
    }
}

void FakeMovieFile::setFinishFailure(QString description)
{
    std::lock_guard guard(m_lock);
    m_finishFailure = std::move(description);
}

std::vector<FakeMovieFile::Appended> FakeMovieFile::appended() const
{
    std::lock_guard guard(m_lock);
    return m_appended;
}

std::optional<MediaTime> FakeMovieFile::sessionStart() const
{
    std::lock_guard guard(m_lock);
    return m_sessionStart;
}
