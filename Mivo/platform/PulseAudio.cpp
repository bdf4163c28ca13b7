#include "platform/PulseAudio.h"
#include "platform/RecordStamps.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/MonotonicClock.h"

#include <QPointer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace {

QString pulseError(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN));
}

// Watchers of server changes, shared by every context (one context at a time, but a watch outlives none).
struct WatchRegistry {
    std::mutex mutex;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>*>> entries;
};
WatchRegistry& watchRegistry()
{
    static WatchRegistry registry;
    return registry;
}

void onContextState(pa_context*, void* userdata) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0); }

void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void*)
{
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
        return;
    auto& registry = watchRegistry();
    std::lock_guard guard(registry.mutex);
    for (auto& [object, fn] : registry.entries) {
        if (!object)
            continue;
        auto* call = fn;
        // Queued onto the watch's (main) thread; dropped by Qt if the watch is gone by then.
        QMetaObject::invokeMethod(object.data(), [call] { (*call)(); }, Qt::QueuedConnection);
    }
}

std::mutex g_sharedMutex;
std::weak_ptr<PulseLoop> g_shared;

// A healthy server answers within milliseconds; a loaded machine may take a second or two.
std::atomic<int> g_answerTimeoutMs{3000};
// After a stall no new connection is tried for this long: the callers polling every few seconds would each
// wait the whole time-out again.
std::atomic<int> g_retryMs{5000};
std::atomic<bool> g_stalled{false};
std::atomic<std::int64_t> g_retryAfterNs{0};

// The server answered: a stall logged before is over.
void answered()
{
    if (g_stalled.exchange(false))
        qCInfo(lcCapture).noquote() << QStringLiteral("the sound server answers again");
}

// The server did not answer in time: logged once per stall, whoever was waiting.
void noteStall()
{
    g_retryAfterNs = MonotonicClock::nowNs() + std::int64_t(g_retryMs.load()) * 1'000'000;
    if (!g_stalled.exchange(true))
        qCWarning(lcCapture).noquote()
            << QStringLiteral("the sound server stopped answering (no reply within %1 ms) — sound is not read until it answers")
                   .arg(g_answerTimeoutMs.load());
}

} // namespace

void PulseLoop::setTimeouts(int answerMs, int retryMs)
{
    g_answerTimeoutMs = answerMs;
    g_retryMs = retryMs;
    g_retryAfterNs = 0;
}

int PulseLoop::answerTimeoutMs() { return g_answerTimeoutMs; }

int PulseLoop::retryPauseMs() { return g_retryMs; }

bool PulseLoop::stalled() { return g_stalled; }

PulseLoop::~PulseLoop()
{
    if (m_loop) {
        pa_threaded_mainloop_lock(m_loop);
        if (m_trial)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_trial);
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

std::shared_ptr<PulseLoop> PulseLoop::acquire()
{
    std::lock_guard guard(g_sharedMutex);
    // Also while a context that stalled is still on trial: the caller would only wait the time-out again.
    if (g_stalled && MonotonicClock::nowNs() < g_retryAfterNs)
        throw MivoError(QStringLiteral("The sound server is not answering."));
    if (auto existing = g_shared.lock(); existing && existing->usable())
        return existing;

    std::shared_ptr<PulseLoop> loop(new PulseLoop);
    loop->m_loop = pa_threaded_mainloop_new();
    if (!loop->m_loop)
        throw MivoError(QStringLiteral("Couldn't start the sound server connection."));
    loop->m_context = pa_context_new(pa_threaded_mainloop_get_api(loop->m_loop), "Mivo");
    if (!loop->m_context)
        throw MivoError(QStringLiteral("Couldn't start the sound server connection."));
    pa_context_set_state_callback(loop->m_context, onContextState, loop->m_loop);
    if (pa_context_connect(loop->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw MivoError(QStringLiteral("Couldn't reach the sound server: %1.").arg(pulseError(loop->m_context)));
    if (pa_threaded_mainloop_start(loop->m_loop) < 0)
        throw MivoError(QStringLiteral("Couldn't start the sound server connection."));

    PulseLock lock(*loop);
    const bool settled = loop->waitFor([context = loop->m_context] {
        const auto state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled)
        throw MivoError(QStringLiteral("The sound server is not answering."));
    if (pa_context_get_state(loop->m_context) != PA_CONTEXT_READY)
        throw MivoError(QStringLiteral("Couldn't reach the sound server: %1.").arg(pulseError(loop->m_context)));
    pa_context_set_subscribe_callback(loop->m_context, onSubscription, nullptr);
    // Waits for the server to confirm the subscription: a change made right after the first watch is made is
    // then heard, however busy the server is.
    auto onSubscribed = [](pa_context*, int, void* mainloop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
    };
    if (!loop->finish(pa_context_subscribe(loop->m_context, PA_SUBSCRIPTION_MASK_SERVER, onSubscribed, loop->m_loop)) &&
        g_stalled)
        throw MivoError(QStringLiteral("The sound server is not answering."));
    answered();
    g_shared = loop;
    return loop;
}

bool PulseLoop::usable() const
{
    PulseLock lock(const_cast<PulseLoop&>(*this));
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseLoop::lock() { pa_threaded_mainloop_lock(m_loop); }
void PulseLoop::unlock() { pa_threaded_mainloop_unlock(m_loop); }
void PulseLoop::signal() { pa_threaded_mainloop_signal(m_loop, 0); }

bool PulseLoop::waitFor(const std::function<bool()>& done)
{
    if (done())
        return true;
    // libpulse's own waits have no time-out: an alarm on the loop wakes this thread at the deadline. The loop's
    // signal wakes every waiter, so several threads may wait on the one loop, each with its own alarm.
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang = false;
    } alarm{m_loop};
    auto ring = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
        auto* a = static_cast<Alarm*>(userdata);
        a->rang = true;
        pa_threaded_mainloop_signal(a->loop, 0);
    };
    pa_time_event* event = pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(g_answerTimeoutMs.load()) * 1000, ring, &alarm);
    bool met = true;
    while (!(met = done()) && !alarm.rang)
        pa_threaded_mainloop_wait(m_loop);
    if (event)
        pa_threaded_mainloop_get_api(m_loop)->time_free(event);
    if (!met)
        stall();
    return met;
}

void PulseLoop::stall()
{
    noteStall();
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        // Still connecting: there is nothing to keep, and the next `acquire` connects anew.
        pa_context_disconnect(m_context);
        return;
    }
    if (m_trial)
        return; // another waiter's stall is being judged already
    // The answer only came late, or never comes: the probe's answer or stream data within one more time-out
    // tells which. The probe's userdata is this loop, which outlives its context (and so every answer).
    m_stallNs = MonotonicClock::nowNs();
    m_probeAnswered = false;
    auto onProbe = [](pa_context*, const pa_server_info*, void* self) {
        static_cast<PulseLoop*>(self)->m_probeAnswered = true;
        answered();
    };
    if (pa_operation* probe = pa_context_get_server_info(m_context, onProbe, this))
        pa_operation_unref(probe);
    auto onTrialEnd = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        static_cast<PulseLoop*>(self)->judgeStall();
    };
    // A second at least: a stream's data comes in blocks a fraction of that apart.
    const pa_usec_t trialUs = pa_usec_t(std::max(g_answerTimeoutMs.load(), 1000)) * 1000;
    m_trial = pa_context_rttime_new(m_context, pa_rtclock_now() + trialUs, onTrialEnd, this);
    if (!m_trial)
        pa_context_disconnect(m_context);
}

void PulseLoop::judgeStall()
{
    pa_threaded_mainloop_get_api(m_loop)->time_free(m_trial);
    m_trial = nullptr;
    if (m_probeAnswered || m_heardNs.load() >= m_stallNs) {
        qCInfo(lcCapture).noquote() << QStringLiteral("the sound server answered late — its streams are kept");
        answered(); // alive: callers need not wait out the retry pause
        return;
    }
    // Neither an answer nor sound: the server hangs. The context is dropped with its streams, which fail as if
    // the server had gone, and the next `acquire` connects anew once the retry pause has passed.
    pa_context_disconnect(m_context);
}

void PulseLoop::heard() { m_heardNs.store(MonotonicClock::nowNs(), std::memory_order_relaxed); }

bool PulseLoop::finish(pa_operation* op)
{
    if (!op)
        return false;
    const bool settled = waitFor([this, op] {
        return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
    });
    if (!settled || pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
        return false;
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    if (done)
        answered();
    return done;
}

// ---- server queries ----

namespace {

struct ServerNames {
    PulseLoop* loop = nullptr;
    QString defaultSink;
    QString defaultSource;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* names = static_cast<ServerNames*>(userdata);
    if (info) {
        names->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        names->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    names->loop->signal();
}

struct NameLookup {
    PulseLoop* loop = nullptr;
    QString value;
    bool found = false;
};

// One device's info answer: whether it exists, and the text of one of its fields.
template <typename Info, const char* Info::*field>
void onDeviceInfo(pa_context*, const Info* info, int eol, void* userdata)
{
    auto* lookup = static_cast<NameLookup*>(userdata);
    if (eol == 0 && info) {
        lookup->found = true;
        lookup->value = QString::fromUtf8(info->*field ? info->*field : "");
    }
    lookup->loop->signal();
}
constexpr auto onSinkInfo = onDeviceInfo<pa_sink_info, &pa_sink_info::monitor_source_name>;

struct SourceLookup {
    PulseLoop* loop = nullptr;
    bool found = false;
    QString description;
    // The sink whose monitor the source is; empty for an input.
    QString monitorOf;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* lookup = static_cast<SourceLookup*>(userdata);
    if (eol == 0 && info) {
        lookup->found = true;
        lookup->description = QString::fromUtf8(info->description ? info->description : "");
        lookup->monitorOf = QString::fromUtf8(info->monitor_of_sink_name ? info->monitor_of_sink_name : "");
    }
    lookup->loop->signal();
}

ServerNames serverNames(PulseLoop& loop)
{
    ServerNames names;
    names.loop = &loop;
    if (!loop.finish(pa_context_get_server_info(loop.context(), onServerInfo, &names)))
        throw MivoError(QStringLiteral("The sound server stopped answering."));
    return names;
}

} // namespace

namespace {
// The default source; none when the server names none, names one that does not exist, or names the monitor of the
// default sink: a server without any input offers that in its place, and it is not a microphone but what the
// loudspeakers play, the call itself. Throws MivoError when the server cannot be reached or stops answering.
std::optional<AudioDevice> lookUpDefaultInput()
{
    std::shared_ptr<PulseLoop> loop = PulseLoop::acquire();
    PulseLock lock(*loop);
    const auto names = serverNames(*loop);
    if (names.defaultSource.isEmpty())
        return std::nullopt;
    SourceLookup lookup;
    lookup.loop = loop.get();
    const QByteArray source = names.defaultSource.toUtf8();
    if (!loop->finish(pa_context_get_source_info_by_name(loop->context(), source.constData(), onSourceInfo, &lookup)))
        throw MivoError(QStringLiteral("The sound server stopped answering."));
    if (!lookup.found)
        return std::nullopt; // a default that names no existing source
    if (!lookup.monitorOf.isEmpty() && lookup.monitorOf == names.defaultSink)
        return std::nullopt;
    return AudioDevice{names.defaultSource, lookup.description};
}

// Why the last look-up of the default input failed; none after one that did not. The microphone is looked up
// again and again (every poll of the permission state, every change of the server), so a failure is logged when
// it begins or its reason changes, not at every call.
std::mutex g_inputFailureMutex;
std::optional<QString> g_inputFailure;

void noteInputLookUp(const std::optional<QString>& failure)
{
    std::lock_guard guard(g_inputFailureMutex);
    if (failure && failure != g_inputFailure)
        qCInfo(lcCapture).noquote() << QStringLiteral("no default microphone — ") + *failure;
    g_inputFailure = failure;
}
} // namespace

std::optional<AudioDevice> PulseAudioServer::defaultInput()
{
    try {
        auto input = lookUpDefaultInput();
        noteInputLookUp(std::nullopt);
        return input;
    } catch (const MivoError& error) {
        noteInputLookUp(error.message());
        return std::nullopt;
    }
}

bool PulseAudioServer::hasInput()
{
    try {
        return lookUpDefaultInput().has_value();
    } catch (const MivoError&) {
        return false;
    }
}

QString PulseAudioServer::callAudioSource()
{
    auto loop = PulseLoop::acquire();
    PulseLock lock(*loop);
    const auto names = serverNames(*loop);
    if (names.defaultSink.isEmpty())
        throw MivoError(QStringLiteral("No sound output to record the call from."));
    NameLookup lookup;
    lookup.loop = loop.get();
    const QByteArray sink = names.defaultSink.toUtf8();
    loop->finish(pa_context_get_sink_info_by_name(loop->context(), sink.constData(), onSinkInfo, &lookup));
    if (!lookup.found || lookup.value.isEmpty())
        throw MivoError(QStringLiteral("No sound output to record the call from."));
    return lookup.value;
}

bool PulseAudioServer::available()
{
    try {
        return PulseLoop::acquire() != nullptr;
    } catch (const MivoError& error) {
        qCWarning(lcCapture).noquote() << QStringLiteral("the sound server is unavailable — ") + error.message();
        return false;
    }
}

// ---- record streams ----

namespace {

class PulseRecord final : public AudioRecord {
public:
    PulseRecord(std::shared_ptr<PulseLoop> loop, const AudioRecordOptions& options, AudioRecordCallbacks callbacks)
        : m_loop(std::move(loop)), m_callbacks(std::move(callbacks)), m_rate(options.rate), m_channels(options.channels)
    {
        PulseLock lock(*m_loop);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(options.rate), uint8_t(options.channels)};
        pa_channel_map map;
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        const QByteArray name = options.streamName.toUtf8();
        m_stream = pa_stream_new(m_loop->context(), name.constData(), &spec, &map);
        if (!m_stream)
            throw MivoError(QStringLiteral("Couldn't record from the sound server: %1.").arg(pulseError(m_loop->context())));
        pa_stream_set_state_callback(m_stream, &PulseRecord::onState, this);
        pa_stream_set_read_callback(m_stream, &PulseRecord::onRead, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr); // every field "server's choice"…
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(options.blockMs) * 1000, &spec)); // …but the block size
        const QByteArray source = options.source.toUtf8();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_record(m_stream, options.source.isEmpty() ? nullptr : source.constData(), &attr, flags) < 0)
            throwFailure();
        const bool settled = m_loop->waitFor([stream = m_stream] {
            const auto state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            throwFailure();
        m_index = pa_stream_get_index(m_stream);
        m_ready = true;
    }

    ~PulseRecord() override
    {
        m_closing = true;
        PulseLock lock(*m_loop);
        release();
    }

    void moveTo(const QString& sourceUid) override
    {
        PulseLock lock(*m_loop);
        struct Result {
            PulseLoop* loop;
            bool ok = false;
        } result{m_loop.get()};
        const QByteArray source = sourceUid.toUtf8();
        auto* op = pa_context_move_source_output_by_name(
            m_loop->context(), m_index, source.constData(),
            [](pa_context*, int success, void* userdata) {
                auto* r = static_cast<Result*>(userdata);
                r->ok = success != 0;
                r->loop->signal();
            },
            &result);
        if (!m_loop->finish(op) || !result.ok)
            throw MivoError(QStringLiteral("The sound server refused the move: %1.").arg(pulseError(m_loop->context())));
    }

    [[nodiscard]] std::uint32_t index() const override { return m_index; }

private:
    [[noreturn]] void throwFailure()
    {
        const QString reason = pulseError(m_loop->context());
        release();
        throw MivoError(QStringLiteral("Couldn't record from the sound server: %1.").arg(reason));
    }

    void release()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static void onState(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseRecord*>(userdata);
        self->m_loop->signal();
        const auto state = pa_stream_get_state(stream);
        if (self->m_ready && !self->m_closing && !PA_STREAM_IS_GOOD(state) && !self->m_failed.exchange(true)) {
            const QString reason = state == PA_STREAM_FAILED ? pulseError(pa_stream_get_context(stream))
                                                             : QStringLiteral("the stream was closed");
            const QString message = QStringLiteral("The sound server ended the recording (%1).").arg(reason);
            if (self->m_callbacks.onFailure)
                self->m_callbacks.onFailure(message);
            else
                qCInfo(lcCapture).noquote() << message;
        }
    }

    static void onRead(pa_stream* stream, size_t, void* userdata)
    {
        auto* self = static_cast<PulseRecord*>(userdata);
        const std::size_t frameBytes = sizeof(float) * std::size_t(self->m_channels);
        for (;;) {
            const std::size_t readable = pa_stream_readable_size(stream);
            if (readable == 0 || readable == std::size_t(-1))
                break;
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0) {
                self->m_readFailures.failed(pulseError(pa_stream_get_context(stream)));
                break;
            }
            if (bytes == 0)
                break;
            self->m_loop->heard();
            const std::size_t frames = bytes / frameBytes;
            const std::int64_t duration = std::int64_t(frames) * 1'000'000'000 / self->m_rate;
            // This block and everything queued behind it had been heard by now.
            const std::int64_t queued = std::int64_t(std::max(readable, bytes) / frameBytes) * 1'000'000'000 / self->m_rate;
            const std::int64_t pts = self->stamp(stream, duration, queued);
            if (data && frames > 0 && self->m_callbacks.onAudio && !self->m_closing) {
                AudioBlock block;
                block.channels = self->m_channels;
                block.rate = self->m_rate;
                block.ptsNs = pts;
                const auto* samples = static_cast<const float*>(data);
                block.samples.assign(samples, samples + frames * std::size_t(self->m_channels));
                self->m_callbacks.onAudio(std::move(block));
            }
            pa_stream_drop(stream); // also for a hole (no data), which only moves the stamp on
        }
    }

    // The moment the next block's first frame is heard, from the server's timing (RecordStamps).
    std::int64_t stamp(pa_stream* stream, std::int64_t duration, std::int64_t queued)
    {
        if (!m_timingAsked) {
            // The reports a new stream starts with can be a tenth of a second off; one asked for now, once data
            // flows, is not. Until it comes the block is taken as just heard.
            m_timingAsked = true;
            auto onTiming = [](pa_stream*, int, void* self) { static_cast<PulseRecord*>(self)->m_timingFresh = true; };
            if (pa_operation* op = pa_stream_update_timing_info(stream, onTiming, this))
                pa_operation_unref(op);
            else
                m_timingFresh = true;
        }
        const std::int64_t now = MonotonicClock::nowNs();
        pa_usec_t latency = 0;
        int negative = 0;
        std::optional<std::int64_t> reported;
        if (m_timingFresh && pa_stream_get_latency(stream, &latency, &negative) == 0)
            reported = (negative ? -std::int64_t(latency) : std::int64_t(latency)) * 1000;
        return m_stamps.stamp(now, duration, queued, reported);
    }

    std::shared_ptr<PulseLoop> m_loop;
    AudioRecordCallbacks m_callbacks;
    int m_rate;
    int m_channels;
    pa_stream* m_stream = nullptr;
    std::uint32_t m_index = 0;
    bool m_ready = false;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_failed{false};
    // Loop thread only.
    RecordStamps m_stamps;
    bool m_timingAsked = false;
    bool m_timingFresh = false;
    LogRepeats m_readFailures{lcCapture, QStringLiteral("reading the record stream failed")};
};

class PulseWatch final : public AudioServerWatch {
public:
    PulseWatch(std::shared_ptr<PulseLoop> loop, std::function<void()> fn) : m_loop(std::move(loop)), m_fn(std::move(fn))
    {
        auto& registry = watchRegistry();
        std::lock_guard guard(registry.mutex);
        registry.entries.emplace_back(&m_object, &m_fn);
    }
    ~PulseWatch() override
    {
        auto& registry = watchRegistry();
        std::lock_guard guard(registry.mutex);
        std::erase_if(registry.entries, [this](const auto& entry) { return entry.second == &m_fn; });
    }

private:
    std::shared_ptr<PulseLoop> m_loop; // keeps the subscribed context alive while watched
    QObject m_object;                  // lives on the creating (main) thread: where the calls are delivered
    std::function<void()> m_fn;
};

} // namespace

std::unique_ptr<AudioRecord> PulseAudioServer::record(const AudioRecordOptions& options, AudioRecordCallbacks callbacks)
{
    return std::make_unique<PulseRecord>(PulseLoop::acquire(), options, std::move(callbacks));
}

std::unique_ptr<AudioServerWatch> PulseAudioServer::watchServer(std::function<void()> onChange)
{
    try {
        return std::make_unique<PulseWatch>(PulseLoop::acquire(), std::move(onChange));
    } catch (const MivoError& error) {
        qCInfo(lcCapture).noquote() << QStringLiteral("microphone changes are not followed — ") + error.message();
        return nullptr;
    }
}
