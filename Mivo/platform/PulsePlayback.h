#pragma once
// One playback stream of interleaved 32-bit float samples to the sound server (the default output, or a named
// sink), on the process's one PulseAudio connection (PulseLoop). The writer asks how much the server takes,
// writes that much and reads back how far the server has played, which is the clock a player keeps its picture
// to.
//
// Thread rule: one thread at a time (the player's sound thread); nothing of it runs on the main thread, and no
// call waits for the server longer than PulseLoop's answer time-out.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class PulseLoop;
struct pa_stream;

class PulsePlayback {
public:
    struct Options {
        int rate = 48000;
        int channels = 2;
        // The sink to play to; empty: the server's default output.
        QString sink;
        QString streamName = QStringLiteral("Mivo playback");
        // How much the server holds ahead of what is heard.
        int bufferMs = 200;
    };

    // Connects the stream; throws MivoError when the server cannot be reached or refuses it.
    explicit PulsePlayback(const Options& options);
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback&) = delete;
    PulsePlayback& operator=(const PulsePlayback&) = delete;

    // Frames the server takes now; 0 while it is full or the stream failed.
    [[nodiscard]] std::int64_t writableFrames();
    // Hands `frames` frames to the server; false when the stream failed.
    bool write(const float* samples, std::int64_t frames);
    // Frames the loudspeaker has played since the stream began (the server's latency taken into account); none
    // until the server has told its timing.
    [[nodiscard]] std::optional<std::int64_t> playedFrames();
    // Pauses (the server keeps what it holds) and goes on.
    void setPaused(bool paused);
    // Starts playing what the server holds even when it is less than its start threshold (the end of a movie).
    void flushOut();
    [[nodiscard]] bool failed();

private:
    std::shared_ptr<PulseLoop> m_loop;
    pa_stream* m_stream = nullptr;
    int m_rate = 48000;
    int m_channels = 2;
};
