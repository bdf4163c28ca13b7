#pragma once
#include <cstdint>

// Samples on their way into a movie file, as views of memory the caller keeps until the call returns.
//
// Times (`MediaTime`) are nanoseconds. Capture stamps its frames and audio on the host clock
// (MonotonicClock::nowNs); inside a movie file they are movie time (0 = the session start).

using MediaTime = std::int64_t;

inline constexpr MediaTime kNanosPerSecond = 1'000'000'000;

// The tracks of a take's movie, in file order.
enum class MovieTrack { video = 0, systemAudio = 1, mic = 2, micRaw = 3 };
inline constexpr int kMovieTrackCount = 4;

// One screen frame: 32-bit BGRA rows, `stride` bytes apart (at least width × 4).
struct MovieVideoFrame {
    const std::uint8_t* bgra = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    MediaTime pts = 0;
};

// One block of audio: interleaved 32-bit float, `frames` frames of `channels` channels at `sampleRate` Hz; `pts`
// is the time of its first frame.
struct MovieAudioSamples {
    const float* samples = nullptr;
    int frames = 0;
    int channels = 0;
    int sampleRate = 0;
    MediaTime pts = 0;
    [[nodiscard]] MediaTime duration() const
    {
        return sampleRate > 0 ? MediaTime(frames) * kNanosPerSecond / sampleRate : 0;
    }
};
