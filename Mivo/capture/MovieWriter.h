#pragma once
#include "base/MivoError.h"
#include "platform/MovieFile.h"
#include <QString>
#include <atomic>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Runs a step on the capture's serial sample queue and returns when it has run. Never called on that queue.
// (MovieWriterQueue::hop() gives one; any serial queue with a synchronous hop serves.)
using SampleQueueHop = std::function<void(const std::function<void()>&)>;

// Writes one take movie (or one piece of a take) from the capture's samples: the timeline starts at the first
// screen frame, paused stretches are cut out by one offset shared by all tracks, out-of-order frames, sound that
// brings nothing past what its track already has, and samples the file refuses are counted in `dropped`.
//
// Thread rule: `append` only on the sample queue; `setPaused`, `finish` and `cancel` off it (they hop onto it);
// `dropped` from any thread.
class SampleWriter {
public:
    using Track = MovieTrack;

    // Opens `path` as a QuickTime movie with the take layout (platform/MovieFile.h) and starts writing.
    // Throws what the platform throws when it cannot create the file, and MivoError
    // "Couldn't start the recording file: <description>" when writing cannot start. Called off the sample queue.
    [[nodiscard]] static std::shared_ptr<SampleWriter> create(const QString& path, int width, int height,
                                                              SampleQueueHop queue);
    // The same with other settings (tests and benches: frame size, queue depth, preset).
    [[nodiscard]] static std::shared_ptr<SampleWriter> create(const QString& path, const MovieFileSettings& settings,
                                                              SampleQueueHop queue);
    // A writer over a file already writing (the fake in tests).
    SampleWriter(std::unique_ptr<MovieFile> file, SampleQueueHop queue);
    ~SampleWriter();
    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    // Video bit rate of a capture: width × height × 30 × 0.06 bit/s, clamped to 4,000,000 … 16,000,000.
    [[nodiscard]] static std::int64_t videoBitRate(int width, int height);
    // The settings `create` writes with.
    [[nodiscard]] static MovieFileSettings takeSettings(int width, int height);

    // A screen frame (pts on the host clock). Never fails.
    void append(const MovieVideoFrame& frame);
    // Audio for `track` (systemAudio, mic or micRaw; pts on the host clock). Never fails.
    void append(const MovieAudioSamples& samples, Track track);

    // Pause or resume; the host clock is read on the caller's thread before the hop, so the pause marks the moment
    // asked for. The second form takes that moment from the caller.
    void setPaused(bool paused);
    void setPaused(bool paused, MediaTime hostTime);

    // Closes the file after the last sample: nothing when it is complete, else the failure (the platform's
    // description, or "The recording file could not be finished."). Blocks until the file is closed.
    [[nodiscard]] std::optional<MivoError> finish();
    // Abandons the file.
    void cancel();

    // Called once, on the sample queue, when the file is first found failed while samples still come (the disk is
    // full, the file can no longer be written): with the platform's description. Set before the first append.
    void setOnFailure(std::function<void(const QString&)> handler) { m_onFailure = std::move(handler); }

    // Whether the file's input for `track` takes more now (an encoder behind says no). Any thread.
    [[nodiscard]] bool isReady(Track track) const { return m_file->isReadyForMoreMediaData(track); }
    // Samples refused (input not ready or refused, or the file failed) or out of order so far.
    [[nodiscard]] int dropped() const { return m_dropped.load(); }
    [[nodiscard]] bool sessionStarted() const { return m_sessionStarted; }
    // Total paused time taken out of the timestamps so far (read on the sample queue, or after finish).
    [[nodiscard]] MediaTime timeOffset() const { return m_timeOffset; }

private:
    // The steps of append once the sample is known (`length`: a block of sound's duration, 0 for a frame):
    // returns the retimed pts, or nothing when the sample is ignored (not counted) before it reaches the file.
    std::optional<MediaTime> admit(MediaTime pts, Track track, MediaTime length);
    void accepted(bool ok, MediaTime emitted, Track track, MediaTime length);
    // A sample met a failed file: counted, and the failure told once.
    void refusedByFailedFile();

    std::unique_ptr<MovieFile> m_file;
    SampleQueueHop m_queue;
    // Changed only on the sample queue.
    bool m_sessionStarted = false;
    bool m_paused = false;
    std::optional<MediaTime> m_pauseBeganAt;
    // The moment of a pause asked for, set before its hop and cleared by the resume's step: a sample stamped from
    // then on that reaches `admit` ahead of the pause's step (the queue running behind) is left out as well, or it
    // would be written and the resumed timeline then overlap it. kNoPause while none is asked.
    static constexpr MediaTime kNoPause = std::numeric_limits<MediaTime>::max();
    std::atomic<MediaTime> m_pauseAskedAt{kNoPause};
    MediaTime m_timeOffset = 0;
    // Per track: the last frame's movie time; the furthest end of the sound given.
    std::map<Track, MediaTime> m_lastEmitted;
    std::atomic<int> m_dropped{0};
    std::function<void(const QString&)> m_onFailure;
    bool m_failureTold = false;
};
