/*
 * Resamples and downmixes interleaved float audio to mono through FFmpeg's swresample. make checks
 * the format and sets up the context, which the object then owns until its destructor; convert
 * reuses it for each buffer, so filter state carries over and buffers must arrive in stream order.
 */
#include "speech/WhisperSamples.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>

std::unique_ptr<WhisperSamples> WhisperSamples::make(int sampleRate, int channels, int outputRate)
{
    if (sampleRate <= 0 || channels <= 0 || channels > 64 || outputRate <= 0)
        return nullptr;
    AVChannelLayout in;
    av_channel_layout_default(&in, channels);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, outputRate, &in, AV_SAMPLE_FMT_FLT, sampleRate, 0,
                            nullptr) < 0 ||
        swr_init(context) < 0) {
        // Reached with a null context as well when the allocation failed; swr_free accepts that.
        swr_free(&context);
        av_channel_layout_uninit(&in);
        return nullptr;
    }
    av_channel_layout_uninit(&in);
    return std::unique_ptr<WhisperSamples>(new WhisperSamples(context, sampleRate, channels, outputRate));
}

WhisperSamples::WhisperSamples(SwrContext* context, int rate, int channels, int outputRate)
    : m_context(context), m_rate(rate), m_channels(channels), m_outputRate(outputRate)
{
}

WhisperSamples::~WhisperSamples() { swr_free(&m_context); }

int WhisperSamples::capacity(int frames) const
{
    // 640 frames from 32 kHz to 16 kHz give 320 + 512 = 832. The extra room takes samples the
    // resampler held back earlier.
    return int(std::floor(double(m_outputRate) / double(m_rate) * double(std::max(0, frames)))) + 512;
}

std::optional<std::vector<float>> WhisperSamples::convert(const float* interleaved, int frames)
{
    if (frames < 0 || (frames > 0 && !interleaved))
        return std::nullopt;
    std::vector<float> out(size_t(capacity(frames)));
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
    const int made = swr_convert(m_context, outPlanes, int(out.size()), frames > 0 ? inPlanes : nullptr, frames);
    if (made < 0)
        return std::nullopt;
    // Cuts the buffer from its capacity to the samples really written.
    out.resize(size_t(made));
    return out;
}
