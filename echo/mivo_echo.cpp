// The bridge over webrtc-audio-processing 0.3. The processor runs the full (not mobile) echo canceller and the
// high-pass filter; every other component stays off. The canceller's suppression is the library's low level, the
// least it has: even so the user's own speech over the other side's comes out some 6 dB quieter (bench/echo), which
// EchoRemover makes up for where it can tell the user is speaking. The 0.3 canceller wants
// a stream delay before every near-end chunk; the bridge cannot know the device's delay, so it reports one fixed
// starting point and lets the processor estimate the delay between the two ends from the signals (delay-agnostic
// mode, with the extended filter that mode is built for).
#include "mivo_echo.h"

#include <webrtc/common.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <memory>
#include <new>

struct mivo_echo {
    std::unique_ptr<webrtc::AudioProcessing> processor;
    webrtc::StreamConfig stream;
    int chunk = 0;
    bool cancelling = false;
    float far[MIVO_ECHO_MAX_CHUNK] = {};
};

namespace {

// Where the delay estimation starts: callers hold the near end back 60 ms behind the far end, and a device's own
// path adds about 100 ms more. From there the estimate finds echo paths of 0 to about 120 ms.
constexpr int kNominalDelayMs = 160;

bool supportedRate(int rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

} // namespace

extern "C" {

mivo_echo* mivo_echo_create(int rate)
{
    if (!supportedRate(rate))
        return nullptr;
    auto* handle = new (std::nothrow) mivo_echo;
    if (!handle)
        return nullptr;
    handle->stream = webrtc::StreamConfig(rate, 1, false);
    handle->chunk = rate / 100;

    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    handle->processor.reset(webrtc::AudioProcessing::Create(config));
    if (!handle->processor) {
        delete handle;
        return nullptr;
    }
    const webrtc::ProcessingConfig processing = {{handle->stream, handle->stream, handle->stream, handle->stream}};
    if (handle->processor->Initialize(processing) != webrtc::AudioProcessing::kNoError ||
        handle->processor->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        handle->processor->echo_cancellation()->enable_drift_compensation(false) != webrtc::AudioProcessing::kNoError ||
        handle->processor->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kLowSuppression) != webrtc::AudioProcessing::kNoError ||
        handle->processor->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) {
        delete handle;
        return nullptr;
    }
    handle->cancelling = true;
    return handle;
}

void mivo_echo_destroy(mivo_echo* handle)
{
    delete handle;
}

int mivo_echo_chunk(const mivo_echo* handle)
{
    return handle ? handle->chunk : 0;
}

int mivo_echo_render(mivo_echo* handle, const float* chunk)
{
    if (!handle || !chunk || handle->chunk > MIVO_ECHO_MAX_CHUNK)
        return MIVO_ECHO_REFUSED;
    std::copy(chunk, chunk + handle->chunk, handle->far);
    float* channels[1] = {handle->far};
    return handle->processor->ProcessReverseStream(channels, handle->stream, handle->stream, channels);
}

int mivo_echo_capture(mivo_echo* handle, float* chunk)
{
    if (!handle || !chunk)
        return MIVO_ECHO_REFUSED;
    if (handle->cancelling) {
        const int delay = handle->processor->set_stream_delay_ms(kNominalDelayMs);
        if (delay != webrtc::AudioProcessing::kNoError)
            return delay;
    }
    float* channels[1] = {chunk};
    return handle->processor->ProcessStream(channels, handle->stream, handle->stream, channels);
}

int mivo_echo_set_cancel(mivo_echo* handle, int on)
{
    if (!handle)
        return MIVO_ECHO_REFUSED;
    const bool wanted = on != 0;
    if (handle->cancelling == wanted)
        return MIVO_ECHO_OK;
    const int status = handle->processor->echo_cancellation()->Enable(wanted);
    if (status == webrtc::AudioProcessing::kNoError)
        handle->cancelling = wanted;
    return status;
}

int mivo_echo_cancelling(const mivo_echo* handle)
{
    return handle && handle->cancelling ? 1 : 0;
}

} // extern "C"
