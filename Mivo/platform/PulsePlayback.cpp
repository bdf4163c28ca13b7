/*
 * Plays interleaved float samples through one PulseAudio stream, which the constructor connects or
 * else throws. After that the writer loops over three calls: writableFrames for the room, write
 * for the samples, playedFrames for the clock. Each method takes PulseLock on the shared loop
 * before it touches the stream, because the loop's own thread runs the callbacks on the same
 * objects. The methods ask for the stream's state anew each time, so a stream that breaks later
 * shows up as 0, false or no value instead of an exception.
 */
#include "platform/PulsePlayback.h"

#include "base/MivoError.h"
#include "platform/PulseAudio.h"

#include <cstring>
#include <pulse/pulseaudio.h>

namespace {

void onStreamState(pa_stream*, void* userdata)
{
    static_cast<PulseLoop*>(userdata)->signal();
}

// An operation whose answer nobody waits for.
void release(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

PulsePlayback::PulsePlayback(const Options& options)
    : m_loop(PulseLoop::acquire()), m_rate(options.rate), m_channels(options.channels)
{
    PulseLock lock(*m_loop);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(options.rate), uint8_t(options.channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    const QByteArray name = options.streamName.toUtf8();
    m_stream = pa_stream_new(m_loop->context(), name.constData(), &spec, &map);
    // A constructor that throws never gets its destructor run, so the stream is taken down here.
    // The callbacks go first, since disconnecting changes the state and would call them again. The
    // reason is passed in as ready text, so the error is read before the teardown can replace it.
    auto refuse = [this](const QString& why) {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        throw MivoError(QStringLiteral("Couldn't play sound: %1.").arg(why));
    };
    if (!m_stream)
        refuse(QString::fromUtf8(pa_strerror(pa_context_errno(m_loop->context()))));
    pa_stream_set_state_callback(m_stream, &onStreamState, m_loop.get());
    // The stream's timing reports show the server alive while one of its queries answers late.
    pa_stream_set_latency_update_callback(
        m_stream, [](pa_stream*, void* loop) { static_cast<PulseLoop*>(loop)->heard(); }, m_loop.get());
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr); // the server's choice, but for the length it holds and its start
    // At 48000 Hz and 2 channels a frame is 8 bytes, so 200 ms come to 76800 bytes and the 20 ms
    // start threshold below to 7680.
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(options.bufferMs) * 1000, &spec));
    // Playing starts once 20 ms are there, so the first sound after a seek is not held back long.
    attr.prebuf = uint32_t(pa_usec_to_bytes(20'000, &spec));
    const QByteArray sink = options.sink.toUtf8();
    // With ADJUST_LATENCY the server counts its sink's own latency into tlength. The two timing
    // flags keep a locally interpolated clock, so playedFrames needs no round trip to the server.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(m_stream, options.sink.isEmpty() ? nullptr : sink.constData(), &attr, flags,
                                   nullptr, nullptr) < 0)
        refuse(QString::fromUtf8(pa_strerror(pa_context_errno(m_loop->context()))));
    // A failed or terminated state ends the wait as well, so a refusal is reported at once instead
    // of after the time-out.
    const bool settled = m_loop->waitFor([stream = m_stream] {
        const auto state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled)
        refuse(QStringLiteral("the sound server did not answer"));
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        refuse(QString::fromUtf8(pa_strerror(pa_context_errno(m_loop->context()))));
}

PulsePlayback::~PulsePlayback()
{
    PulseLock lock(*m_loop);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

bool PulsePlayback::failed()
{
    PulseLock lock(*m_loop);
    return pa_stream_get_state(m_stream) != PA_STREAM_READY;
}

std::int64_t PulsePlayback::writableFrames()
{
    PulseLock lock(*m_loop);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return 0;
    const size_t bytes = pa_stream_writable_size(m_stream);
    // PulseAudio reports an error as size_t(-1), which the division below would turn into an
    // enormous frame count.
    if (bytes == size_t(-1))
        return 0;
    return std::int64_t(bytes / (sizeof(float) * std::size_t(m_channels)));
}

bool PulsePlayback::write(const float* samples, std::int64_t frames)
{
    PulseLock lock(*m_loop);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
    const std::size_t bytes = std::size_t(frames) * sizeof(float) * std::size_t(m_channels);
    // With no free callback PulseAudio copies the samples, so the caller may reuse its buffer on
    // return. A relative seek of 0 appends to what is queued.
    return pa_stream_write(m_stream, samples, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

std::optional<std::int64_t> PulsePlayback::playedFrames()
{
    PulseLock lock(*m_loop);
    pa_usec_t usec = 0;
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY || pa_stream_get_time(m_stream, &usec) < 0)
        return std::nullopt;
    // Multiplying before dividing keeps the fraction of a second: 1,500,000 µs at 48000 Hz give
    // 72000 frames.
    return std::int64_t(usec * pa_usec_t(m_rate) / 1'000'000);
}

void PulsePlayback::setPaused(bool paused)
{
    PulseLock lock(*m_loop);
    // Corking is only requested here; dropping the operation's reference does not cancel it.
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
        release(pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr));
}

void PulsePlayback::flushOut()
{
    PulseLock lock(*m_loop);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
        release(pa_stream_trigger(m_stream, nullptr, nullptr));
}
