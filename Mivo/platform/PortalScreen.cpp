#include "platform/PortalScreen.h"

#include "base/AppVariant.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "base/MonotonicClock.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"
#include "platform/DesktopSession.h"
#include "platform/PortalRequest.h"
#include "platform/X11Screen.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <linux/dma-buf.h>
#include <pipewire/pipewire.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
constexpr unsigned kMonitorSource = 1;
constexpr unsigned kCursorHidden = 1;
constexpr unsigned kCursorEmbedded = 2;
constexpr unsigned kPersistUntilRevoked = 2;
// The one DMA-BUF layout read here: rows one after another (the kernel's DRM_FORMAT_MOD_LINEAR), which the CPU can
// read through a mapping. Tiled and compressed layouts would need the GPU to untangle.
constexpr std::int64_t kLinearModifier = 0;

// The formats asked of the desktop: for each pixel format a DMA-BUF one of the linear layout and, as the fallback,
// one of shared memory (a desktop without a GPU, or one that cannot hand linear buffers, answers with that).
std::vector<const spa_pod*> enumFormats(spa_pod_builder& builder, const ScreenGrabOptions& options)
{
    spa_rectangle size{std::uint32_t(options.width > 0 ? options.width : 1920), std::uint32_t(options.height > 0 ? options.height : 1080)};
    spa_rectangle smallest{1, 1};
    spa_rectangle largest{16384, 16384};
    spa_fraction rate{std::uint32_t(std::max(1, options.fps)), 1};
    spa_fraction slowest{0, 1};
    spa_fraction fastest{1000, 1};
    std::vector<const spa_pod*> params;
    for (bool dmabuf : {true, false}) {
        spa_pod_frame object;
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
                            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
                            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
        if (dmabuf) {
            // The allocating side fixes the modifier from those both sides name.
            spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
            spa_pod_frame choice;
            spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
            spa_pod_builder_long(&builder, kLinearModifier);
            spa_pod_builder_long(&builder, kLinearModifier);
            spa_pod_builder_pop(&builder, &choice);
        }
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object)));
    }
    return params;
}

// A DMA-BUF of the stream mapped for reading, kept with its buffer from add_buffer to remove_buffer.
struct DmaBufMapping {
    void* base = MAP_FAILED;
    std::size_t size = 0;
    int fd = -1;
};

// Brackets the CPU's read of a DMA-BUF, so that a device's writes are seen. A buffer that is not a device's (a
// memfd handed as one) refuses the call: there is nothing to make coherent then.
void syncDmaBuf(int fd, std::uint64_t flags)
{
    dma_buf_sync sync{flags | DMA_BUF_SYNC_READ};
    for (int tries = 0; tries < 3 && ioctl(fd, DMA_BUF_IOCTL_SYNC, &sync) < 0 && (errno == EINTR || errno == EAGAIN); ++tries) {
    }
}

// PipeWire's global state, set up once for the process.
void initPipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

AVPixelFormat pixelFormat(std::uint32_t spaFormat)
{
    switch (spaFormat) {
    case SPA_VIDEO_FORMAT_BGRx: return AV_PIX_FMT_BGR0;
    case SPA_VIDEO_FORMAT_BGRA: return AV_PIX_FMT_BGRA;
    case SPA_VIDEO_FORMAT_RGBx: return AV_PIX_FMT_RGB0;
    case SPA_VIDEO_FORMAT_RGBA: return AV_PIX_FMT_RGBA;
    default: return AV_PIX_FMT_NONE;
    }
}

// Frees what `pointer` holds with `free`, once.
template <typename T, typename Free>
void release(T*& pointer, Free free)
{
    if (pointer)
        free(pointer);
    pointer = nullptr;
}

// The streams of a Start answer, a(ua{sv}): the PipeWire node of each shared source.
std::vector<std::uint32_t> streamNodes(const QVariant& streams)
{
    std::vector<std::uint32_t> nodes;
    if (!streams.canConvert<QDBusArgument>())
        return nodes;
    const QDBusArgument argument = streams.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        std::uint32_t node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        nodes.push_back(node);
    }
    argument.endArray();
    return nodes;
}

// The sessions being closed. Ending a session never waits for the desktop (it may take seconds to answer, and the
// share is dropped on the interface thread); a new share waits instead, for at most kCloseWaitMs, until the desktop
// has ended the sessions before it, so it never meets an old one still running. Main thread only.
constexpr int kCloseWaitMs = 2000;
std::vector<QDBusPendingCall>& closing()
{
    static std::vector<QDBusPendingCall> calls;
    return calls;
}

void closeSession(const QString& service, const QString& session)
{
    if (session.isEmpty())
        return;
    auto& calls = closing();
    std::erase_if(calls, [](const QDBusPendingCall& call) { return call.isFinished(); });
    calls.push_back(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(service, session, kSession, QStringLiteral("Close")), kCloseWaitMs));
}

// Runs `next` once every session closed before has been ended by the desktop (at once when none is waiting), unless
// `context` is gone by then.
void afterSessionsClosed(QObject* context, std::function<void()> next)
{
    auto& calls = closing();
    std::erase_if(calls, [](const QDBusPendingCall& call) { return call.isFinished(); });
    if (calls.empty())
        return next();
    auto* watcher = new QDBusPendingCallWatcher(calls.back(), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [next = std::move(next)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        afterSessionsClosed(w->parent(), next);
    });
}

// Watches the portal session for the desktop closing it; on the main thread.
class SessionWatch final : public QObject {
    Q_OBJECT
public:
    std::function<void()> closed;

public slots:
    void sessionClosed(const QVariantMap&)
    {
        if (closed)
            closed();
    }
};

// One portal session's PipeWire stream. It starts as soon as the desktop has shared the screen, so that the share's
// answer can wait for the first picture with the window running; the grab then hands it the take's size, rate and
// callbacks, and from there the frames, scaled and stamped, are handed on from PipeWire's thread.
//
// What the loop's callbacks and attach() share is guarded by the loop's own lock (PipeWire runs every callback of
// the loop with it held).
class PortalGrab final : public ScreenGrab {
public:
    // `ready` runs once on PipeWire's thread: at the stream's first picture, or when it breaks before one.
    // `options` (the share's) only steer the format asked for; the grab's own come with attach().
    PortalGrab(QString service, QString session, int fd, std::uint32_t node, const ScreenGrabOptions& options,
               std::function<void()> ready)
        : m_service(std::move(service)), m_session(std::move(session)), m_options(options), m_ready(std::move(ready))
    {
        watchSession();
        initPipeWire();
        m_loop = pw_thread_loop_new("mivo-screen", nullptr);
        m_context = m_loop ? pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0) : nullptr;
        if (!m_context || pw_thread_loop_start(m_loop) < 0) {
            ::close(fd);
            cleanup();
            throw MivoError(QStringLiteral("Couldn't start PipeWire for the screen."));
        }
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect_fd(m_context, fd, nullptr, 0); // takes the descriptor, also on failure
        if (!m_core) {
            pw_thread_loop_unlock(m_loop);
            cleanup();
            throw MivoError(QStringLiteral("Couldn't reach PipeWire for the screen (%1).").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
                if (id == PW_ID_CORE)
                    static_cast<PortalGrab*>(data)->broke(QStringLiteral("PipeWire: %1 (%2)")
                                                               .arg(QString::fromUtf8(message ? message : ""),
                                                                    QString::fromLocal8Bit(spa_strerror(res))));
            };
            return events;
        }();
        pw_core_add_listener(m_core, &m_coreListener, &coreEvents, this);
        m_stream = pw_stream_new(m_core, "Mivo screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        static const pw_stream_events streamEvents = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
                static_cast<PortalGrab*>(data)->stateChanged(state, error);
            };
            events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
                static_cast<PortalGrab*>(data)->formatChanged(id, param);
            };
            events.process = [](void* data) { static_cast<PortalGrab*>(data)->process(); };
            events.add_buffer = [](void*, pw_buffer* buffer) { mapDmaBuf(*buffer); };
            events.remove_buffer = [](void*, pw_buffer* buffer) { unmapDmaBuf(*buffer); };
            return events;
        }();
        pw_stream_add_listener(m_stream, &m_streamListener, &streamEvents, this);

        std::uint8_t buffer[2048];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        std::vector<const spa_pod*> params = enumFormats(builder, m_options);
        // Shared memory is mapped by PipeWire; a DMA-BUF, seldom marked mappable, is mapped here (add_buffer).
        const int connected = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node,
                                                pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                                params.data(), std::uint32_t(params.size()));
        // A still screen sends nothing (frames come when the picture changes): the last picture is repeated
        // once a second meanwhile, so the movie's picture runs to its end.
        m_repeat = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), [](void* data, std::uint64_t) {
            static_cast<PortalGrab*>(data)->repeatLast();
        }, this);
        timespec second{1, 0};
        if (m_repeat)
            pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_repeat, &second, &second, false);
        m_attached = pw_loop_add_event(pw_thread_loop_get_loop(m_loop), [](void* data, std::uint64_t) {
            static_cast<PortalGrab*>(data)->deliverHeld();
        }, this);
        pw_thread_loop_unlock(m_loop);
        if (connected < 0 || !m_attached) {
            cleanup();
            throw MivoError(QStringLiteral("Couldn't open the screen's stream (%1).")
                                .arg(QString::fromLocal8Bit(spa_strerror(connected < 0 ? connected : -ENOMEM))));
        }
    }

    ~PortalGrab() override { cleanup(); }

    [[nodiscard]] std::uint64_t framesDelivered() const override { return m_delivered; }
    [[nodiscard]] std::uint64_t framesLate() const override { return 0; }

    // Why the stream cannot be recorded (it broke, or the desktop ended the session); empty while it can. Main thread.
    [[nodiscard]] QString brokenReason()
    {
        if (m_closedByDesktop)
            return QStringLiteral("the desktop stopped sharing the screen");
        std::lock_guard lock(m_mutex);
        return m_brokenReason;
    }
    // Whether a picture came since the stream started.
    [[nodiscard]] bool hasPicture() const { return m_received; }
    // From here on `ready` is not run: its receiver is going. Any thread.
    void disarmReady()
    {
        std::lock_guard lock(m_mutex);
        m_ready = nullptr;
    }

    // The take's grab: frames of `options`' size and rate go to `callbacks` from here on, beginning with the
    // picture the stream last showed, stamped now (the screen has not changed since, or a newer one would have
    // come). Main thread; throws MivoError when the stream broke meanwhile.
    void attach(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
    {
        pw_thread_loop_lock(m_loop); // a break is noted on PipeWire's thread under this lock: none slips in between
        if (const QString reason = brokenReason(); !reason.isEmpty()) {
            pw_thread_loop_unlock(m_loop);
            throw MivoError(QStringLiteral("Couldn't record the screen: %1.").arg(reason));
        }
        m_options = options;
        m_interval = 1'000'000'000LL / std::max(1, m_options.fps);
        m_callbacks = std::move(callbacks);
        release(m_scaler, sws_freeContext); // made for the new size at the next picture
        m_started = true;
        pw_loop_signal_event(pw_thread_loop_get_loop(m_loop), m_attached);
        pw_thread_loop_unlock(m_loop);
    }

private:
    void watchSession()
    {
        m_watch = std::make_unique<SessionWatch>();
        m_watch->closed = [this] {
            m_closedByDesktop = true;
            if (m_started)
                report(QStringLiteral("The desktop stopped sharing the screen."), true);
            else
                notifyReady(); // a share still waiting for its first picture ends here
        };
        QDBusConnection::sessionBus().connect(m_service, m_session, kSession, QStringLiteral("Closed"), m_watch.get(),
                                              SLOT(sessionClosed(QVariantMap)));
    }

    void notifyReady()
    {
        std::lock_guard lock(m_mutex);
        if (auto ready = std::exchange(m_ready, nullptr))
            ready();
    }

    // Tells the owner once, on the main thread, that the grab ended.
    void report(const QString& reason, bool byUser)
    {
        if (m_reported.exchange(true))
            return;
        if (byUser && m_callbacks.onStoppedByUser)
            m_callbacks.onStoppedByUser(reason);
        else if (m_callbacks.onFailure)
            m_callbacks.onFailure(reason);
    }

    // On PipeWire's thread: the stream or the connection broke.
    void broke(const QString& reason)
    {
        if (m_stopping)
            return; // our own disconnect
        {
            std::lock_guard lock(m_mutex);
            if (m_brokenReason.isEmpty())
                m_brokenReason = reason;
        }
        notifyReady();
        if (!m_started)
            return; // the share's answer or attach() says it
        // The desktop's "stop sharing" removes the stream's node a moment before it closes the session: the
        // report waits for that, so a user's stop is not taken for a broken stream.
        QPointer<SessionWatch> watch(m_watch.get());
        QMetaObject::invokeMethod(
            m_watch.get(),
            [this, watch, reason] {
                QTimer::singleShot(700, watch.data(), [this, reason] {
                    if (!m_closedByDesktop)
                        report(QStringLiteral("The screen's stream stopped: %1.").arg(reason), false);
                });
            },
            Qt::QueuedConnection);
    }

    void stateChanged(pw_stream_state state, const char* error)
    {
        if (state == PW_STREAM_STATE_STREAMING)
            m_streaming = true;
        else if (state == PW_STREAM_STATE_ERROR)
            broke(QString::fromUtf8(error ? error : "stream error"));
        else if (state == PW_STREAM_STATE_UNCONNECTED && m_streaming)
            broke(QStringLiteral("the desktop ended the stream"));
    }

    void formatChanged(std::uint32_t id, const spa_pod* param)
    {
        if (!param || id != SPA_PARAM_Format)
            return;
        std::uint32_t mediaType = 0;
        std::uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        const bool dmabuf = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier) != nullptr;
        if (dmabuf && std::int64_t(info.modifier) != kLinearModifier) {
            // Only the linear layout was offered; a desktop that answers with another is not read as rows.
            broke(QStringLiteral("the desktop shares the screen in a memory layout (%1) that cannot be read").arg(info.modifier));
            return;
        }
        m_format = info.format;
        m_sourceWidth = int(info.size.width);
        m_sourceHeight = int(info.size.height);
        if (m_scaler)
            sws_freeContext(m_scaler);
        m_scaler = nullptr;
        std::vector<std::uint8_t>().swap(m_held); // a picture of the old format
        qCInfo(lcCapture).noquote() << QStringLiteral("the desktop's stream: %1×%2, format %3, %4")
                                           .arg(m_sourceWidth).arg(m_sourceHeight).arg(m_format)
                                           .arg(dmabuf ? QStringLiteral("DMA-BUF") : QStringLiteral("shared memory"));

        std::uint8_t buffer[1024];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(dmabuf ? (1 << SPA_DATA_DmaBuf) : ((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        pw_stream_update_params(m_stream, params, 2);
    }

    // On PipeWire's thread: the newest buffer becomes a frame (older ones waiting are passed over). Before the
    // grab is attached it is only kept, for the take's first frame.
    void process()
    {
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(m_stream)) {
            if (newest)
                pw_stream_queue_buffer(m_stream, newest);
            newest = next;
        }
        if (!newest)
            return;
        int stride = 0;
        const int dmabuf = dmaBufOf(*newest);
        if (dmabuf >= 0)
            syncDmaBuf(dmabuf, DMA_BUF_SYNC_START);
        if (const std::uint8_t* source = pictureIn(*newest, stride)) {
            if (!m_started) {
                m_held.assign(source, source + std::size_t(stride) * std::size_t(m_sourceHeight));
                m_heldStride = stride;
                m_received = true;
                notifyReady();
            } else if (const std::int64_t now = MonotonicClock::nowNs(); m_lastPts == 0 || now - m_lastPts >= m_interval * 9 / 10) {
                m_received = true;
                std::vector<std::uint8_t>().swap(m_held); // older than this picture: never shown after it
                convert(source, stride, now);
            }
        }
        if (dmabuf >= 0)
            syncDmaBuf(dmabuf, DMA_BUF_SYNC_END);
        pw_stream_queue_buffer(m_stream, newest);
    }

    // A DMA-BUF this grab mapped for `buffer`, mapped on its arrival; other buffers are PipeWire's to map.
    static void mapDmaBuf(pw_buffer& buffer)
    {
        if (buffer.buffer->n_datas < 1)
            return;
        const spa_data& data = buffer.buffer->datas[0];
        if (data.type != SPA_DATA_DmaBuf || data.data || data.fd < 0)
            return;
        auto mapping = std::make_unique<DmaBufMapping>();
        mapping->size = std::size_t(data.mapoffset) + data.maxsize;
        mapping->fd = int(data.fd);
        mapping->base = mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, mapping->fd, 0);
        if (mapping->base == MAP_FAILED) {
            qCWarning(lcCapture).noquote() << QStringLiteral("could not map the desktop's screen buffer (%1) — its pictures are passed over")
                                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        buffer.user_data = mapping.release();
    }

    static void unmapDmaBuf(pw_buffer& buffer)
    {
        std::unique_ptr<DmaBufMapping> mapping(static_cast<DmaBufMapping*>(std::exchange(buffer.user_data, nullptr)));
        if (mapping)
            munmap(mapping->base, mapping->size);
    }

    // The descriptor of the DMA-BUF mapped for `buffer`; -1 for any other buffer.
    static int dmaBufOf(const pw_buffer& buffer)
    {
        const auto* mapping = static_cast<const DmaBufMapping*>(buffer.user_data);
        return mapping ? mapping->fd : -1;
    }

    // The picture a buffer holds, `stride` bytes a row; nullptr for a buffer that holds none whole.
    const std::uint8_t* pictureIn(const pw_buffer& held, int& stride) const
    {
        const spa_buffer& buffer = *held.buffer;
        if (buffer.n_datas < 1 || m_sourceWidth <= 0 || m_sourceHeight <= 0 || pixelFormat(m_format) == AV_PIX_FMT_NONE)
            return nullptr;
        if (const auto* header = static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header))))
            if (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)
                return nullptr;
        const spa_data& data = buffer.datas[0];
        const auto* mapping = static_cast<const DmaBufMapping*>(held.user_data);
        const auto* base = static_cast<const std::uint8_t*>(data.data ? data.data
                                                            : mapping ? static_cast<std::uint8_t*>(mapping->base) + data.mapoffset
                                                                      : nullptr);
        if (!base || !data.chunk || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return nullptr;
        stride = data.chunk->stride > 0 ? data.chunk->stride : m_sourceWidth * 4;
        const std::size_t needed = std::size_t(stride) * std::size_t(m_sourceHeight);
        if (stride < m_sourceWidth * 4 || std::size_t(data.chunk->offset) + needed > data.maxsize)
            return nullptr; // a buffer smaller than its picture: passed over rather than read past its end
        return base + data.chunk->offset;
    }

    // On PipeWire's thread, once attached: the picture kept meanwhile is the take's first frame.
    void deliverHeld()
    {
        if (!m_started || m_held.empty())
            return;
        convert(m_held.data(), m_heldStride, MonotonicClock::nowNs());
        std::vector<std::uint8_t>().swap(m_held);
    }

    // The stream's picture as the grab's BGRA frame. At the stream's own size this is one pass over the picture
    // that orders the channels and makes every pixel opaque (the desktop's fourth byte may be undefined); only a
    // frame of another size goes through the scaler.
    void convert(const std::uint8_t* source, int stride, std::int64_t pts)
    {
        ScreenFrame frame;
        frame.width = m_options.width > 0 ? m_options.width : m_sourceWidth & ~1;
        frame.height = m_options.height > 0 ? m_options.height : m_sourceHeight & ~1;
        frame.stride = frame.width * 4;
        frame.pixels.resize(std::size_t(frame.stride) * std::size_t(frame.height));
        if (frame.width <= m_sourceWidth && frame.height <= m_sourceHeight && m_sourceWidth - frame.width <= 1
            && m_sourceHeight - frame.height <= 1) {
            const bool swap = m_format == SPA_VIDEO_FORMAT_RGBx || m_format == SPA_VIDEO_FORMAT_RGBA;
            for (int y = 0; y < frame.height; ++y)
                opaqueRow(reinterpret_cast<const std::uint32_t*>(source + std::size_t(y) * std::size_t(stride)),
                          reinterpret_cast<std::uint32_t*>(frame.pixels.data() + std::size_t(y) * std::size_t(frame.stride)),
                          frame.width, swap);
        } else {
            if (!m_scaler)
                m_scaler = sws_getContext(m_sourceWidth, m_sourceHeight, pixelFormat(m_format), frame.width, frame.height,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_scaler)
                return;
            const std::uint8_t* src[4] = {source, nullptr, nullptr, nullptr};
            const int srcStride[4] = {stride, 0, 0, 0};
            std::uint8_t* dst[4] = {frame.pixels.data(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {frame.stride, 0, 0, 0};
            sws_scale(m_scaler, src, srcStride, 0, m_sourceHeight, dst, dstStride);
            auto* px = reinterpret_cast<std::uint32_t*>(frame.pixels.data());
            for (std::size_t i = 0, n = frame.pixels.size() / 4; i < n; ++i)
                px[i] |= 0xff000000u;
        }
        frame.ptsNs = pts;
        m_last = frame;
        deliver(std::move(frame));
    }

    // One row of 32-bit pixels, BGRx/BGRA (or RGBx/RGBA with `swap`) in, opaque BGRA out.
    static void opaqueRow(const std::uint32_t* in, std::uint32_t* out, int width, bool swap)
    {
        if (swap) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = in[x];
                out[x] = 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
            }
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = in[x] | 0xff000000u;
        }
    }

    void deliver(ScreenFrame&& frame)
    {
        m_lastPts = frame.ptsNs;
        ++m_delivered;
        if (m_callbacks.onFrame && !m_stopping)
            m_callbacks.onFrame(std::move(frame));
    }

    void repeatLast()
    {
        const std::int64_t now = MonotonicClock::nowNs();
        if (!m_started || m_last.pixels.empty() || now - m_lastPts < 900'000'000)
            return;
        ScreenFrame frame = m_last;
        frame.ptsNs = now;
        deliver(std::move(frame));
    }

    void cleanup()
    {
        m_stopping = true;
        if (m_loop)
            pw_thread_loop_stop(m_loop);
        if (m_repeat && m_loop)
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_repeat);
        m_repeat = nullptr;
        if (m_attached && m_loop)
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_attached);
        m_attached = nullptr;
        // Innermost first: the stream, its connection, the context, the loop they ran on.
        release(m_stream, pw_stream_destroy);
        release(m_core, pw_core_disconnect);
        release(m_context, pw_context_destroy);
        release(m_loop, pw_thread_loop_destroy);
        release(m_scaler, sws_freeContext);
        if (m_watch) {
            QDBusConnection::sessionBus().disconnect(m_service, m_session, kSession, QStringLiteral("Closed"), m_watch.get(),
                                                     SLOT(sessionClosed(QVariantMap)));
            m_watch.reset();
        }
        if (!m_closedByDesktop)
            closeSession(m_service, m_session);
        m_session.clear();
    }

    QString m_service;
    QString m_session;
    ScreenGrabOptions m_options; // under the loop's lock
    std::function<void()> m_ready; // under m_mutex
    ScreenGrabCallbacks m_callbacks; // under the loop's lock
    std::int64_t m_interval = 0; // under the loop's lock
    std::unique_ptr<SessionWatch> m_watch;
    bool m_closedByDesktop = false; // main thread

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_coreListener{};
    spa_hook m_streamListener{};
    spa_source* m_repeat = nullptr;
    spa_source* m_attached = nullptr; // signalled by attach()

    // On PipeWire's thread.
    std::uint32_t m_format = 0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    SwsContext* m_scaler = nullptr;
    ScreenFrame m_last;
    std::int64_t m_lastPts = 0;
    bool m_streaming = false;
    // The newest picture before the grab was attached, as the stream had it.
    std::vector<std::uint8_t> m_held;
    int m_heldStride = 0;

    std::mutex m_mutex;
    QString m_brokenReason; // under m_mutex
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<bool> m_received{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_reported{false};
};

} // namespace

PortalScreenSource::PortalScreenSource() : PortalScreenSource(Options{}) {}

PortalScreenSource::PortalScreenSource(Options options) : m_options(std::move(options))
{
    if (m_options.tokenFile.isEmpty())
        m_options.tokenFile = defaultTokenFile();
    if (!m_options.listing && X11ScreenSource::available())
        m_options.listing = std::make_unique<X11ScreenSource>();
}

PortalScreenSource::~PortalScreenSource()
{
    // Nobody waits any more: the requests in flight and the session are closed, and nothing is told.
    m_done = nullptr;
    withdrawShare();
}

QString PortalScreenSource::defaultTokenFile()
{
    return QDir(XdgFolders::stateHome()).filePath(AppVariant::name() + QStringLiteral("/portal/screencast-token"));
}

std::vector<ScreenMonitor> PortalScreenSource::monitors()
{
    if (m_options.listing)
        if (auto listed = m_options.listing->monitors(); !listed.empty())
            return listed;
    // The portal names no monitors before the user chooses: one stands for the shared screen.
    return {{1, QStringLiteral("screen"), 0, 0, 1920, 1080, true}};
}

std::vector<ScreenWindow> PortalScreenSource::windows()
{
    return m_options.listing ? m_options.listing->windows() : std::vector<ScreenWindow>{};
}

QString PortalScreenSource::restoreToken() const
{
    QFile file(m_options.tokenFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

void PortalScreenSource::keepRestoreToken(const QString& token)
{
    if (token.isEmpty() || token == restoreToken())
        return;
    const QString folder = QFileInfo(m_options.tokenFile).absolutePath();
    QSaveFile file(m_options.tokenFile);
    if (!PrivateFiles::makeFolder(folder) || !PrivateFiles::open(file) || file.write(token.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcCapture).noquote() << QStringLiteral("could not keep the desktop's screen-sharing token — the next take asks again (%1)")
                                              .arg(file.errorString());
        return;
    }
}

// ---- the share: each step is started by the answer to the one before ----

void PortalScreenSource::share(const ScreenGrabOptions& options, std::function<void(const ScreenShare&)> done)
{
    withdrawShare(); // one share at a time: an earlier one not grabbed is given up
    m_done = std::move(done);
    m_asked = options;
    m_asking = std::make_unique<QObject>();
    if (!QDBusConnection::sessionBus().isConnected()) {
        answer({{ScreenShare::Outcome::failed, QStringLiteral("Couldn't reach the desktop to record the screen (no session bus).")}});
        return;
    }
    PortalRequest::Call call{m_options.service, kScreenCast, QStringLiteral("CreateSession")};
    call.options = {{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    call.timeoutMs = m_options.answerTimeoutMs;
    const bool cursor = options.showCursor;
    afterSessionsClosed(m_asking.get(), [this, call, cursor] {
        PortalRequest::start(call, m_asking.get(), [this, cursor](const PortalRequest::Answer& a) { created(a, cursor); });
    });
}

void PortalScreenSource::failed(const QString& step, const QString& why)
{
    qCWarning(lcCapture).noquote() << QStringLiteral("the desktop's screen sharing failed at %1 — %2").arg(step, why);
    answer({{ScreenShare::Outcome::failed, QStringLiteral("The desktop could not share the screen (%1).").arg(why)}});
}

namespace {
QString whyNot(const PortalRequest::Answer& answer)
{
    return answer.error.isEmpty() ? QStringLiteral("it answered %1").arg(answer.response) : answer.error;
}
const ScreenShare kCancelled{ScreenShare::Outcome::refused, QStringLiteral("Screen sharing was cancelled on the desktop.")};
} // namespace

void PortalScreenSource::created(const PortalRequest::Answer& created, bool showCursor)
{
    if (!created.succeeded())
        return failed(QStringLiteral("CreateSession"), whyNot(created));
    m_session = created.results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        return answer({{ScreenShare::Outcome::failed, QStringLiteral("The desktop could not share the screen (no session).")}});
    // The pointer drawn into the picture where the desktop can, else left out (the X11 path draws it).
    QDBusMessage get = QDBusMessage::createMethodCall(m_options.service, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({kScreenCast, QStringLiteral("AvailableCursorModes")});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 10'000), m_asking.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_asking.get(), [this, showCursor](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> modes = *w;
        unsigned cursor = kCursorHidden;
        if (modes.isValid() && (modes.value().variant().toUInt() & kCursorEmbedded))
            cursor = showCursor ? kCursorEmbedded : kCursorHidden;
        else if (showCursor)
            qCInfo(lcCapture).noquote() << QStringLiteral("the desktop cannot draw the pointer into the recording");
        selectSources(cursor);
    });
}

void PortalScreenSource::selectSources(unsigned cursorMode)
{
    PortalRequest::Call call{m_options.service, kScreenCast, QStringLiteral("SelectSources")};
    call.arguments = {QVariant::fromValue(QDBusObjectPath(m_session))};
    call.options = {{QStringLiteral("types"), kMonitorSource},
                    {QStringLiteral("multiple"), false},
                    {QStringLiteral("cursor_mode"), cursorMode},
                    {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
    const QString token = restoreToken();
    if (!token.isEmpty())
        call.options.insert(QStringLiteral("restore_token"), token);
    call.timeoutMs = m_options.answerTimeoutMs;
    PortalRequest::start(call, m_asking.get(), [this, restoring = !token.isEmpty()](const PortalRequest::Answer& selected) {
        if (selected.cancelled())
            return answer({kCancelled});
        if (!selected.succeeded())
            return failed(QStringLiteral("SelectSources"), whyNot(selected));
        startShare(restoring);
    });
}

void PortalScreenSource::startShare(bool restoring)
{
    qCInfo(lcCapture).noquote() << (restoring ? QStringLiteral("sharing the screen the desktop was told before")
                                              : QStringLiteral("asking the desktop which screen to share"));
    PortalRequest::Call call{m_options.service, kScreenCast, QStringLiteral("Start")};
    call.arguments = {QVariant::fromValue(QDBusObjectPath(m_session)), QString()};
    call.timeoutMs = m_options.answerTimeoutMs;
    PortalRequest::start(call, m_asking.get(), [this](const PortalRequest::Answer& started) {
        if (started.cancelled())
            return answer({kCancelled});
        if (!started.succeeded())
            return failed(QStringLiteral("Start"), whyNot(started));
        keepRestoreToken(started.results.value(QStringLiteral("restore_token")).toString());
        const auto nodes = streamNodes(started.results.value(QStringLiteral("streams")));
        if (nodes.empty())
            return answer({{ScreenShare::Outcome::failed, QStringLiteral("The desktop shared no screen.")}});
        openRemote(nodes.front());
    });
}

void PortalScreenSource::openRemote(std::uint32_t node)
{
    QDBusMessage open = QDBusMessage::createMethodCall(m_options.service, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    open.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap{}});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(open, m_options.answerTimeoutMs), m_asking.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_asking.get(), [this, node](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> remote = *w;
        if (!remote.isValid() || !remote.value().isValid()) {
            const QString why = remote.error().message().isEmpty() ? QStringLiteral("no PipeWire connection") : remote.error().message();
            return answer({{ScreenShare::Outcome::failed, QStringLiteral("The desktop could not share the screen (%1).").arg(why)}});
        }
        const int fd = fcntl(remote.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return answer({{ScreenShare::Outcome::failed, QStringLiteral("The desktop could not share the screen (%1).")
                                                              .arg(QString::fromLocal8Bit(std::strerror(errno)))}});
        qCInfo(lcCapture).noquote() << QStringLiteral("the desktop shares its screen as PipeWire node %1").arg(node);
        startStream(fd, node);
    });
}

void PortalScreenSource::startStream(int fd, std::uint32_t node)
{
    // The readiness is told on PipeWire's thread, and posted to the share's context: that context outlives the
    // stream (withdrawShare and answer drop the stream first), and a post it did not take is dropped with it.
    QObject* context = m_asking.get();
    auto ready = [this, context] {
        QMetaObject::invokeMethod(context, [this, context] {
            if (m_asking.get() == context)
                streamReady();
        }, Qt::QueuedConnection);
    };
    try {
        m_starting = std::make_unique<PortalGrab>(m_options.service, std::exchange(m_session, QString()), fd, node, m_asked,
                                                  std::move(ready));
    } catch (const MivoError& error) {
        return answer({{ScreenShare::Outcome::failed, error.message()}});
    }
    QTimer::singleShot(m_options.firstFrameTimeoutMs, context, [this, context] {
        if (m_asking.get() == context)
            streamReady();
    });
}

void PortalScreenSource::streamReady()
{
    if (!m_starting)
        return; // answered already (the picture came, or the wait ran out)
    auto* stream = static_cast<PortalGrab*>(m_starting.get());
    stream->disarmReady(); // its context goes with the answer
    if (const QString reason = stream->brokenReason(); !reason.isEmpty()) {
        m_starting.reset();
        return answer({{ScreenShare::Outcome::failed, QStringLiteral("Couldn't record the screen: %1.").arg(reason)}});
    }
    // A desktop whose screen has not changed since the share began may send no picture yet: the take starts all
    // the same, and its picture comes with the first change.
    if (!stream->hasPicture())
        qCInfo(lcCapture).noquote() << QStringLiteral("no picture from the desktop yet — the screen has not changed since the share began");
    answer({ScreenShare{}, std::move(m_starting)});
}

void PortalScreenSource::answer(Shared shared)
{
    closeSession(m_options.service, std::exchange(m_session, QString()));
    // Ended on a later turn: this runs inside a step's own answer, whose context it is.
    if (m_asking)
        m_asking.release()->deleteLater();
    const ScreenShare told = shared.answer;
    m_shared = std::move(shared);
    if (auto done = std::exchange(m_done, nullptr))
        done(told);
}

void PortalScreenSource::dropShared()
{
    m_shared.reset(); // a stream not grabbed closes its session
}

void PortalScreenSource::withdrawShare()
{
    dropShared();
    if (!m_asking)
        return;
    qCInfo(lcCapture).noquote() << QStringLiteral("screen sharing withdrawn before the desktop answered");
    m_starting.reset(); // before its context
    m_asking.reset(); // the waiting request is closed, and the desktop's chooser with it
    closeSession(m_options.service, std::exchange(m_session, QString()));
    if (auto done = std::exchange(m_done, nullptr))
        done({ScreenShare::Outcome::withdrawn, QStringLiteral("The screen's sharing was given up.")});
}

std::unique_ptr<ScreenGrab> PortalScreenSource::grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
{
    if (!m_shared)
        throw MivoError(QStringLiteral("Couldn't record the screen: the desktop was not asked to share it."));
    Shared shared = std::move(*m_shared);
    m_shared.reset();
    switch (shared.answer.outcome) {
    case ScreenShare::Outcome::shared:
        static_cast<PortalGrab&>(*shared.stream).attach(options, std::move(callbacks)); // throws: the stream closes
        return std::move(shared.stream);
    case ScreenShare::Outcome::refused: throw ScreenGrabRefused(shared.answer.message);
    case ScreenShare::Outcome::failed:
    case ScreenShare::Outcome::withdrawn: break;
    }
    throw MivoError(shared.answer.message);
}

std::unique_ptr<ScreenSource> makeDesktopScreenSource()
{
    // A Wayland session records through the portal, also for Mivo under XWayland, whose X11 grabs show none of
    // the Wayland windows.
    if (DesktopSession::isWayland())
        return std::make_unique<PortalScreenSource>();
    return std::make_unique<X11ScreenSource>();
}

#include "PortalScreen.moc"
