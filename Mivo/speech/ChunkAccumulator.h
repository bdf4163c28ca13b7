#pragma once
#include <optional>
#include <vector>

// Cuts a 16 kHz mono sample stream into speech chunks with their start times: each appended buffer is gated by
// its level against an adaptive noise floor; a chunk ends after enough quiet following enough speech, or at its
// longest length. Chunks with too little speech are thrown away. One accumulator per audio stream.
//
// Thread rule: not thread-safe; one stream, one caller at a time.
class ChunkAccumulator {
public:
    struct Chunk {
        std::vector<float> samples;
        double start = 0; // seconds of audio since creation or the last reset
    };

    // The gate's constants. Values that would stop a chunk from ever ending (not a number, zero, negative, or a
    // closing quiet or least speech over half the longest length) are clamped and logged.
    struct Options {
        double sampleRate = 16000;
        double maxSeconds = 14;
        double minSpeechSeconds = 0.4;
        double silenceToFlush = 0.7;
        float speechMargin = 1.8f;
        float absoluteFloor = 0.004f;
    };

    ChunkAccumulator();
    explicit ChunkAccumulator(Options options);

    [[nodiscard]] std::optional<Chunk> append(const std::vector<float>& buffer);
    [[nodiscard]] std::optional<Chunk> append(const float* samples, size_t count);
    [[nodiscard]] std::optional<Chunk> flush();
    void reset();

    [[nodiscard]] double chunkStart() const { return m_chunkStart; }
    [[nodiscard]] float noiseFloor() const { return m_noiseFloor; }
    [[nodiscard]] double elapsed() const { return m_elapsed; }
    [[nodiscard]] const Options& options() const { return m_options; }

private:
    Options m_options;
    float m_noiseFloor;
    std::vector<float> m_samples;
    double m_trailingSilence = 0;
    double m_speechSeconds = 0;
    float m_peak = 0;
    double m_chunkStart = 0;
    double m_elapsed = 0;
};
