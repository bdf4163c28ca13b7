// The screen's stream in DMA-BUF buffers, as a desktop with a GPU hands it: a PipeWire producer of the test's own,
// on the PipeWire of `scripts/test-session --wayland`, offers only DMA-BUF buffers of the linear layout (a memfd
// stands in for the device's memory: it maps like one, and refuses the device's sync call, which the grab must
// bear), and a ScreenCast portal of the test's own shares that producer's node. The grab must negotiate the
// layout, map the buffers itself (they are not marked mappable), and make opaque BGRA frames of them in the
// producer's colours. Skipped outside that session.
#include "capture/SoundFixture.h"
#include "platform/PortalRequest.h"
#include "platform/PortalScreen.h"
#include "platform/SharedStream.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace {

// The process id keeps test binaries running side by side from claiming one bus name. The "p"
// before it is needed because a part of a D-Bus name must not begin with a digit.
const QString kService = QStringLiteral("org.mivo.TestDmaBufCast.p%1").arg(QCoreApplication::applicationPid());
constexpr int kWidth = 320;
constexpr int kHeight = 180;
// The producer's picture, BGRx in memory, its fourth byte left 0 as a desktop may leave it.
constexpr std::uint8_t kBlue = 0x20, kGreen = 0x80, kRed = 0xd0;

// A connection to the session's PipeWire, as a portal's OpenPipeWireRemote hands one out.
int pipeWireConnection()
{
    // Callers own the descriptor that comes back; -1 stands for any failure, whether the socket
    // could not be made or nothing listens at the path.
    const QByteArray path = qgetenv("MIVO_TEST_WAYLAND_RUNTIME") + "/pipewire-0";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied into a struct that was zeroed, so the path always
    // ends in a null byte; a longer path would be cut.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A video source that allocates its own buffers, DMA-BUF only, of the linear layout, backed by memfds.
class DmaBufProducer {
public:
    // Builds everything under the loop's lock, because the loop's thread already runs and could
    // otherwise call back into a half-made producer. Without a connection the core, stream and
    // timer stay null, node() keeps answering 0, and the destructor skips them.
    DmaBufProducer()
    {
        pw_init(nullptr, nullptr);
        m_loop = pw_thread_loop_new("test-dmabuf", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        pw_thread_loop_lock(m_loop);
        const int fd = pipeWireConnection();
        // PipeWire takes the descriptor over here and closes it itself, on failure too, so it is
        // not closed in this class.
        m_core = fd >= 0 ? pw_context_connect_fd(m_context, fd, nullptr, 0) : nullptr;
        if (m_core) {
            m_stream = pw_stream_new(m_core, "Mivo test DMA-BUF screen",
                                     pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
            // The listener keeps a pointer to this table instead of a copy, so it has to outlive
            // the stream, hence static. The lambdas capture nothing, to serve as C callbacks; the
            // producer reaches them as the data pointer.
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
                    static_cast<DmaBufProducer*>(data)->formatChanged(id, param);
                };
                e.add_buffer = [](void* data, pw_buffer* buffer) { static_cast<DmaBufProducer*>(data)->addBuffer(*buffer); };
                e.remove_buffer = [](void*, pw_buffer* buffer) { removeBuffer(*buffer); };
                e.process = [](void* data) { static_cast<DmaBufProducer*>(data)->draw(); };
                return e;
            }();
            pw_stream_add_listener(m_stream, &m_listener, &events, this);
            std::uint8_t buffer[1024];
            spa_pod_builder builder;
            spa_pod_builder_init(&builder, buffer, sizeof buffer);
            const spa_pod* format = enumFormat(builder, false);
            // As the driver, this stream sets the pace of the graph, which is why the timer below
            // is needed. With the allocation flag PipeWire leaves the memory to addBuffer. No
            // target is named and no automatic link asked for: the stream waits until a consumer
            // links to its node.
            pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS), &format, 1);
            m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), [](void* data, std::uint64_t) {
                static_cast<DmaBufProducer*>(data)->tick();
            }, this);
            // The first tick comes after 33 ms and then one every 33 ms, about the 30 frames a
            // second the format names.
            timespec every{0, 33'000'000};
            pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &every, &every, false);
        }
        pw_thread_loop_unlock(m_loop);
    }
    ~DmaBufProducer()
    {
        // The thread is stopped first, and without holding the lock, since stopping waits for it
        // to end. After that no callback can run, and the parts go in reverse order of their
        // making, each before what it was made from.
        pw_thread_loop_stop(m_loop);
        if (m_timer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
        if (m_stream)
            pw_stream_destroy(m_stream);
        if (m_core)
            pw_core_disconnect(m_core);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }

    // The producer's node, once PipeWire has made it; 0 before.
    [[nodiscard]] std::uint32_t node()
    {
        if (!m_stream)
            return 0;
        // Called from the test's thread, so the lock keeps the loop's thread off the stream while
        // the id is read.
        pw_thread_loop_lock(m_loop);
        const std::uint32_t id = pw_stream_get_node_id(m_stream);
        pw_thread_loop_unlock(m_loop);
        return id == SPA_ID_INVALID ? 0 : id;
    }

    // Both counters are raised in the stream's callbacks, and the test reads the first from its
    // own thread, so they are atomic.
    std::atomic<int> dmaBufBuffers{0};
    std::atomic<int> drawn{0};

private:
    // BGRx of the test's size; with `fixed`, the linear layout as the one modifier, else offered as a choice.
    static const spa_pod* enumFormat(spa_pod_builder& builder, bool fixed)
    {
        // Size, rate and pixel format are single values, not ranges: a consumer has to accept
        // 320x180 BGRx as it is or the negotiation fails.
        spa_rectangle size{kWidth, kHeight};
        spa_fraction rate{30, 1};
        spa_pod_frame object;
        spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
        spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
                            SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
        if (fixed) {
            // Mandatory means that a consumer which names no modifier does not match this format
            // at all, so the stream cannot fall back to one negotiated without a layout.
            spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
            spa_pod_builder_long(&builder, 0);
        } else {
            // The extra flag tells PipeWire to leave the choice open when the formats are matched,
            // so that the allocating side settles it in formatChanged.
            spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
            spa_pod_frame choice;
            spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
            // In an enum choice the first value is the default and the alternatives follow it, so
            // the one layout on offer, 0 for linear, is written twice.
            spa_pod_builder_long(&builder, 0);
            spa_pod_builder_long(&builder, 0);
            spa_pod_builder_pop(&builder, &choice);
        }
        // The finished pod lies in the buffer the caller gave the builder, so it is valid only as
        // long as that buffer is.
        return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    }

    // As the allocating side: a modifier still open is fixed first (the format is offered again with it), then
    // the buffers are asked for.
    void formatChanged(std::uint32_t id, const spa_pod* param)
    {
        // Other parameters pass through here too, and a null one means the format was cleared;
        // neither calls for buffers.
        if (id != SPA_PARAM_Format || !param)
            return;
        std::uint8_t buffer[1024];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod_prop* modifier = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier);
        // The first format arrives with the modifier still open: it is offered again as a fixed
        // value and the method returns, because buffers may only be asked for once the layout is
        // settled. PipeWire then calls again with the fixed format, which goes on below. m_fixed
        // keeps the offer from being repeated.
        if (modifier && (modifier->flags & SPA_POD_PROP_FLAG_DONT_FIXATE) && !m_fixed) {
            m_fixed = true;
            const spa_pod* formats[1] = {enumFormat(builder, true)};
            pw_stream_update_params(m_stream, formats, 1);
            return;
        }
        // Asks for 4 buffers, between 2 and 8 being acceptable, each one block of 320 * 4 * 180 =
        // 230400 bytes with rows of 1280. The data type mask has only the DMA-BUF bit set, so a
        // consumer that cannot take such buffers gets none of another kind.
        const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * 4 * kHeight),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_DmaBuf)))};
        pw_stream_update_params(m_stream, params, 1);
    }

    // Gives one of PipeWire's empty buffers its memory. The descriptor is what the consumer
    // receives; the mapping made here is the producer's own, for draw to write through. Both
    // belong to the buffer until removeBuffer lets them go.
    void addBuffer(pw_buffer& buffer)
    {
        spa_data& data = buffer.buffer->datas[0];
        const int fd = memfd_create("mivo-test-dmabuf", MFD_CLOEXEC);
        const std::size_t size = std::size_t(kWidth) * 4 * kHeight;
        if (fd < 0 || ftruncate(fd, off_t(size)) < 0)
            return;
        data.type = SPA_DATA_DmaBuf;
        data.flags = SPA_DATA_FLAG_READWRITE; // not marked mappable: the consumer maps it, as a GPU's
        data.fd = fd;
        data.mapoffset = 0;
        data.maxsize = std::uint32_t(size);
        data.data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ++dmaBufBuffers;
    }

    static void removeBuffer(pw_buffer& buffer)
    {
        spa_data& data = buffer.buffer->datas[0];
        // A failed mmap leaves MAP_FAILED, not null, so both are ruled out before unmapping.
        if (data.data && data.data != MAP_FAILED)
            munmap(data.data, data.maxsize);
        if (data.fd >= 0)
            ::close(int(data.fd));
        data.data = nullptr;
        data.fd = -1;
    }

    void tick()
    {
        // The timer runs from the start, but a cycle may be triggered only while a consumer is
        // linked and the stream is running; earlier ticks do nothing.
        if (m_stream && pw_stream_get_state(m_stream, nullptr) == PW_STREAM_STATE_STREAMING)
            pw_stream_trigger_process(m_stream);
    }

    void draw()
    {
        pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream);
        // No buffer is free while the consumer still holds them all; this frame is then left out.
        if (!buffer)
            return;
        spa_data& data = buffer->buffer->datas[0];
        if (data.data && data.data != MAP_FAILED) {
            auto* pixel = static_cast<std::uint8_t*>(data.data);
            for (int i = 0; i < kWidth * kHeight; ++i, pixel += 4) {
                pixel[0] = kBlue;
                pixel[1] = kGreen;
                pixel[2] = kRed;
                pixel[3] = 0;
            }
            // The chunk tells the consumer which part of the memory holds the picture, and has to
            // be filled for each frame queued.
            data.chunk->offset = 0;
            data.chunk->size = std::uint32_t(kWidth) * 4 * kHeight;
            data.chunk->stride = kWidth * 4;
            data.chunk->flags = 0;
            ++drawn;
        }
        // A buffer that could not be drawn is queued as well: one kept back would be lost to the
        // stream's pool.
        pw_stream_queue_buffer(m_stream, buffer);
    }

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_listener{};
    spa_source* m_timer = nullptr;
    bool m_fixed = false; // the modifier was fixed
};

// A ScreenCast portal that shares one PipeWire node at once, no chooser, every request answered at once.
class NodePortal final : public QDBusVirtualObject {
public:
    // Has to be set before Start is called, since that answer hands it out as the stream to open.
    std::uint32_t node = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString method = message.member();
        // Each property read gets the same number, whichever property is asked for.
        if (method == QLatin1String("Close") || method == QLatin1String("Get")) {
            connection.send(method == QLatin1String("Get") ? message.createReply(QVariant::fromValue(QDBusVariant(3u)))
                                                           : message.createReply());
            return true;
        }
        if (method == QLatin1String("OpenPipeWireRemote")) {
            const int fd = pipeWireConnection();
            connection.send(fd < 0 ? message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no PipeWire"))
                                   : message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
            // QDBusUnixFileDescriptor holds a duplicate, so this copy is closed once the reply is
            // sent.
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        if (message.arguments().isEmpty())
            return false;
        const QVariant last = message.arguments().constLast();
        const QVariantMap options = last.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(last.value<QDBusArgument>()) : last.toMap();
        // The portal protocol derives the request's path from the caller's bus name and the token
        // it chose, so the caller can listen there before the answer comes. The Response signal
        // below must therefore come from exactly this path.
        const QString handle = PortalRequest::handlePath(message.service(), options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        QVariantMap results;
        if (method == QLatin1String("CreateSession"))
            results.insert(QStringLiteral("session_handle"), QStringLiteral("/org/freedesktop/portal/desktop/session/test/dmabuf"));
        if (method == QLatin1String("Start"))
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<SharedStream>{{node, {}}}));
        QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Response code 0 means success; the other codes stand for a cancelled or failed request.
        response << 0u << results;
        connection.send(response);
        return true;
    }
};

TEST(WaylandDmaBuf, AStreamOfLinearDmaBufBuffersIsMappedAndMadeIntoOpaqueFrames)
{
    if (qEnvironmentVariable("MIVO_TEST_WAYLAND") != QLatin1String("1") || qEnvironmentVariableIsEmpty("MIVO_TEST_WAYLAND_RUNTIME"))
        GTEST_SKIP() << "not on the test session's Wayland desktop (scripts/test-session --wayland)";
    // Qt D-Bus can only marshal the stream list in the portal's Start answer once both types are
    // registered.
    qDBusRegisterMetaType<SharedStream>();
    qDBusRegisterMetaType<QList<SharedStream>>();
    DmaBufProducer producer;
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return producer.node() != 0; }, 10'000)) << "the producer has no node";

    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("dmabuf-portal"));
    ASSERT_TRUE(bus.isConnected());
    NodePortal portal;
    portal.node = producer.node();
    // With SubPath the one object also answers for the paths beneath it, such as the session's own
    // path when it is closed.
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::SubPath));
    ASSERT_TRUE(bus.registerService(kService));

    LogCapture log;
    QTemporaryDir home;
    {
        PortalScreenSource::Options options;
        options.service = kService;
        // The restore token goes to a temporary folder, so the run neither uses nor replaces one
        // kept by the user.
        options.tokenFile = home.filePath(QStringLiteral("screencast-token"));
        options.listing = nullptr;
        PortalScreenSource screens(std::move(options));
        ScreenGrabOptions asked;
        asked.width = kWidth;
        asked.height = kHeight;
        std::optional<ScreenShare> shared;
        screens.share(asked, [&](const ScreenShare& answer) { shared = answer; });
        ASSERT_TRUE(SoundFixture::waitUntil([&] { return shared.has_value(); }, 15'000)) << "no answer to the share";
        ASSERT_EQ(shared->outcome, ScreenShare::Outcome::shared) << shared->message.toStdString();

        // The frame state is declared before the grab and so outlives it; the callback can still
        // write to it until the grab is gone.
        std::mutex mutex;
        ScreenFrame last;
        std::atomic<int> frames{0};
        ScreenGrabCallbacks callbacks;
        callbacks.onFrame = [&](ScreenFrame&& frame) {
            std::lock_guard lock(mutex);
            last = std::move(frame);
            ++frames;
        };
        std::unique_ptr<ScreenGrab> grab = screens.grab(asked, callbacks);
        ASSERT_TRUE(SoundFixture::waitUntil([&] { return frames >= 3; }, 10'000))
            << frames << " frames; " << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(producer.dmaBufBuffers, 0);
        EXPECT_FALSE(log.messages().filter(QStringLiteral("DMA-BUF")).isEmpty()) << "the stream did not come to DMA-BUF buffers";
        // Declared after the grab, this lock is released before the grab is destroyed, so a
        // callback waiting for the mutex can finish.
        std::lock_guard lock(mutex);
        ASSERT_EQ(last.width, kWidth);
        ASSERT_EQ(last.height, kHeight);
        // The centre pixel is row 90, column 160: with rows of 1280 bytes that is 90 * 1280 + 160
        // * 4 = 115840. The frame's own stride is used because its rows may be padded.
        const std::size_t at = std::size_t(kHeight / 2) * std::size_t(last.stride) + std::size_t(kWidth / 2) * 4;
        EXPECT_EQ(last.pixels[at], kBlue);
        EXPECT_EQ(last.pixels[at + 1], kGreen);
        EXPECT_EQ(last.pixels[at + 2], kRed);
        EXPECT_EQ(last.pixels[at + 3], 0xff) << "a pixel the desktop left undefined is not made opaque";
    }
    bus.unregisterService(kService);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("dmabuf-portal"));
}

} // namespace
