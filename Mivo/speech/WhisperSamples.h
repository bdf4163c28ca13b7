#pragma once
#include <memory>
#include <optional>
#include <vector>

struct SwrContext;

// Converts captured audio (32-bit float, interleaved, any rate and channel count) to the speech engine's input:
// 16 kHz mono 32-bit float. The converter is never told that the stream ended, so it keeps its resampling state
// from one buffer to the next and consecutive buffers join without a seam; make a new one when the input format
// changes.
//
// Thread rule: one caller at a time.
class WhisperSamples {
public:
    // Nothing when FFmpeg's resampler can't be made for the format. `outputRate` is 16 kHz for the speech engine;
    // the echo remover takes 48 kHz mono from the same converter.
    [[nodiscard]] static std::unique_ptr<WhisperSamples> make(int sampleRate, int channels, int outputRate = 16000);
    ~WhisperSamples();
    WhisperSamples(const WhisperSamples&) = delete;
    WhisperSamples& operator=(const WhisperSamples&) = delete;

    // Output room for `frames` input frames: the rate ratio times the frames, cut to a whole number, plus 512.
    [[nodiscard]] int capacity(int frames) const;
    // The converted samples of one buffer (possibly empty), or nothing when the conversion fails.
    [[nodiscard]] std::optional<std::vector<float>> convert(const float* interleaved, int frames);

    [[nodiscard]] int sampleRate() const { return m_rate; }
    [[nodiscard]] int channels() const { return m_channels; }
    [[nodiscard]] int outputRate() const { return m_outputRate; }

private:
    WhisperSamples(SwrContext* context, int rate, int channels, int outputRate);
    SwrContext* m_context;
    int m_rate;
    int m_channels;
    int m_outputRate;
};
