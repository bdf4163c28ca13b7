#pragma once
// The decoding side of FfmpegPlayer: the picture track decoded into upright pictures, the audio tracks that are
// played (the enabled ones) decoded and mixed into one stereo signal, and the speed change that keeps the pitch
// (FFmpeg's atempo filter). Each object reads the movie through a file handle of its own, so the picture and
// the sound are read on two threads without sharing FFmpeg state.
//
// Thread rule: one thread at a time per object (FfmpegPlayer gives each its own thread).
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVFormatContext;

namespace ffmpegplayer {

// What opening the movie found.
struct MovieLayout {
    double duration = 0;          // seconds; 0 when the file states none
    int videoStream = -1;         // -1: no picture track
    std::vector<int> audioStreams; // the enabled audio tracks, in file order
};

// Opens `path` and reads its layout. Throws FfmpegError when the file cannot be opened or read.
[[nodiscard]] MovieLayout readLayout(const QString& path);

// Where the time of one seek of a picture track went: the figures a slow seek is read by (the seek bench prints
// them). Times in milliseconds of the calling thread's wall clock.
struct SeekAccount {
    bool answeredFromKept = false; // landed among the kept pictures, nothing decoded
    bool onward = false;           // decoded on from the kept pictures, not from a key frame
    double afterKeyFrame = -1;     // the target's distance past the key frame before it, in seconds (-1: unknown)
    int packets = 0;               // packets handed to the decoder
    int pictures = 0;              // pictures the decoder gave
    int reads = 0;                 // packets read from the file
    int stepsBack = 0;             // moves further back after a picture the index marks key decoded as none
    double repositionMs = 0;       // the file's seek to the key frame and the decoder's flush
    double flushMs = 0;            // of which the flush (it waits for the frame threads' pictures in flight)
    double sendMs = 0;             // inside avcodec_send_packet (with frame threads: the hand-off to a thread)
    double receiveMs = 0;          // inside avcodec_receive_frame (with frame threads: the wait for a picture)
    double readMs = 0;             // reading packets
    double convertMs = 0;          // the landing's conversion to an upright picture
    double totalMs = 0;            // the whole seek
};

// The movie's picture track as pictures in presentation order.
class VideoTrack {
public:
    struct Frame {
        double seconds = 0;
        QImage image;
    };
    // Opens the track; pictures wider than `maxWidth` are scaled down keeping their proportions. Throws
    // FfmpegError.
    VideoTrack(const QString& path, int stream, int maxWidth);
    ~VideoTrack();
    VideoTrack(const VideoTrack&) = delete;
    VideoTrack& operator=(const VideoTrack&) = delete;

    // The next picture, or none at the end of the track (or where the file is damaged: `problem` says so).
    [[nodiscard]] std::optional<Frame> next();
    // Moves to the picture shown at `seconds`: the last one at or before it, or the first one when the track
    // starts later. A key frame within `toleranceBefore` before the target (and not after it) is taken at once.
    // On the way, pictures nothing refers to are left undecoded unless they may be the one shown at the target.
    // `abandon` is asked between pictures; when it answers true the seek stops and gives none. None also at
    // the end of the track.
    [[nodiscard]] std::optional<Frame> seek(double seconds, double toleranceBefore, const std::function<bool()>& abandon);
    // Why reading stopped before the end of the file; empty when it did not.
    [[nodiscard]] const QString& problem() const { return m_problem; }
    // The latest seek's account.
    [[nodiscard]] const SeekAccount& lastSeek() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    QString m_problem;
};

// The played audio tracks mixed into one 48 kHz stereo signal of interleaved floats, read from a movie position
// on. Positions count frames of 48 kHz from movie time 0. A track that starts later, or has a gap, is silent
// there; a track that ends early is silent from there on.
class AudioMix {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // Opens each track. A track that cannot be opened is left out and named in `problem`. Never throws.
    AudioMix(const QString& path, const std::vector<int>& streams);
    ~AudioMix();
    AudioMix(const AudioMix&) = delete;
    AudioMix& operator=(const AudioMix&) = delete;

    [[nodiscard]] bool empty() const;
    // Moves every track to `position`.
    void seek(std::int64_t position);
    // Up to `frames` frames from the current position on into `out` (frames × 2 floats); the number written,
    // 0 at the end of every track.
    int read(float* out, int frames);
    [[nodiscard]] std::int64_t position() const { return m_position; }
    [[nodiscard]] const QString& problem() const { return m_problem; }

    struct Lane;

private:
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::int64_t m_position = 0;
    QString m_problem;
};

// Plays a stereo 48 kHz signal faster or slower with its pitch kept. At speed 1 it passes the samples through.
class TempoChange {
public:
    TempoChange();
    ~TempoChange();
    TempoChange(const TempoChange&) = delete;
    TempoChange& operator=(const TempoChange&) = delete;

    // Starts afresh at `speed` (0.5…4): what was held back is dropped. False when the filter cannot be made (the
    // signal then passes unchanged).
    bool reset(double speed);
    [[nodiscard]] double speed() const { return m_speed; }
    // Hands in `frames` frames and appends what comes out to `out`.
    void process(const float* in, int frames, std::vector<float>& out);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    double m_speed = 1.0;
};

} // namespace ffmpegplayer
