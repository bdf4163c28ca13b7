/*
 * Lists the monitors and windows of an X display over XCB and records one monitor as a stream of
 * timed frames. The listings share one connection kept by the source, replaced when it breaks, and
 * come back empty when no server answers. A grab opens a connection of its own and takes its first
 * picture while it is constructed, so a bad start throws. Its thread then reads the screen at a
 * steady pace, blends the pointer in, scales or copies the picture into a frame and hands it to
 * the callback. The thread has to be joined before the buffers and the connection go.
 */
#include "platform/X11Screen.h"
#include "base/Log.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/MonotonicClock.h"
#include "platform/XcbReply.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// The caller owns the connection returned and must disconnect it. `*screen` is set only on success
// and points into the connection's set-up data, so it is valid no longer than the connection.
xcb_connection_t* connectTo(const QString& display, xcb_screen_t** screen)
{
    const QByteArray name = display.toLocal8Bit();
    int number = 0;
    xcb_connection_t* c = nullptr;
    // A server under load now and then drops a connection during its set-up: try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // With a null name XCB takes the display from the DISPLAY variable. `number` receives the
        // screen part of the name: ":0.1" gives 1, so the loop below steps once past the first
        // screen.
        c = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &number);
        if (c && !xcb_connection_has_error(c))
            break;
        // XCB returns an object even for a failed connection, and it still has to be disconnected
        // to be freed.
        if (c)
            xcb_disconnect(c);
        c = nullptr;
        // The pause follows the last failure too: an unreachable display costs 5 × 20 = 100 ms on
        // top of the attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!c)
        return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    *screen = it.data;
    return c;
}

// Looks the atom up without creating it (the 1 is only-if-exists). A name no client has used yet
// gives XCB_ATOM_NONE, which cardinals() answers with an empty list.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_connection_t* c, xcb_atom_t a)
{
    XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
    if (!reply)
        return {};
    // The name in the reply is not null-terminated, so its length goes along.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// Reads a property of 32-bit items; empty when it is absent, of another type or of another format.
// The request's length counts 32-bit units, so at most 4096 items are read and a longer list is
// cut there.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return {};
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes: 12 bytes are 3 items. They are copied out because the reply
    // is freed on return.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

} // namespace

// Owns the listings' connection; `screen` points into its set-up data and must not outlive it.
struct X11ScreenSource::Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
};

X11ScreenSource::X11ScreenSource(QString display) : m_display(std::move(display)) {}
// Defaulted here rather than in the class because deleting a Connection needs its full definition.
X11ScreenSource::~X11ScreenSource() = default;

// Connects at the first use and throws MivoError when that fails. The reference holds until a
// later call finds the connection broken and replaces it.
X11ScreenSource::Connection& X11ScreenSource::connection()
{
    if (m_connection && m_connection->c && xcb_connection_has_error(m_connection->c))
        m_connection.reset(); // the server went away: connect afresh next time
    if (!m_connection) {
        // Stored only once it is connected: after a throw the member stays empty and the next call
        // tries again.
        auto fresh = std::make_unique<Connection>();
        fresh->c = connectTo(m_display, &fresh->screen);
        if (!fresh->c)
            throw MivoError(QStringLiteral("Couldn't open the X display."));
        m_connection = std::move(fresh);
    }
    return *m_connection;
}

bool X11ScreenSource::available(const QString& display)
{
    xcb_screen_t* screen = nullptr;
    xcb_connection_t* c = connectTo(display, &screen);
    if (!c)
        return false;
    xcb_disconnect(c);
    return true;
}

// Asks for a single pixel of the root window, to learn whether the server lets the screen be read:
// 0 when it does, the X error code when it refuses, -1 when there is no connection or it breaks.
int X11ScreenSource::grabCheck(const QString& display)
{
    xcb_screen_t* screen = nullptr;
    xcb_connection_t* c = connectTo(display, &screen);
    if (!c)
        return -1;
    int code = -1;
    if (screen) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), &error));
        // Frees the error at the end of the block, after its code has been read.
        XcbReply<xcb_generic_error_t> held(error);
        code = reply ? 0 : error ? int(error->error_code) : -1;
    }
    xcb_disconnect(c);
    return code;
}

X11ScreenSource::Connection* X11ScreenSource::connectionOrNone()
{
    // The listings answer nothing without an X server.
    try {
        return &connection();
    } catch (const MivoError& error) {
        m_listingFailures.failed(error.message());
        return nullptr;
    }
}

// With a connection the list has at least one entry, since the root window stands in when RandR
// gives none. Positions are in root coordinates: a monitor to the right of one 1920 wide starts at
// x 1920.
std::vector<ScreenMonitor> X11ScreenSource::monitors()
{
    Connection* conn = connectionOrNone();
    if (!conn)
        return {};
    xcb_connection_t* c = conn->c;
    const xcb_window_t root = conn->screen->root;
    std::vector<ScreenMonitor> result;
    const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr && randr->present) {
        // The 1 asks for active monitors only.
        XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* info = it.data;
                ScreenMonitor monitor;
                const int outputs = xcb_randr_monitor_info_outputs_length(info);
                // grab() finds its monitor by this id, so it has to be derived the same way in
                // each listing: the first output, or the name's atom for a monitor without
                // outputs.
                monitor.id = outputs > 0 ? xcb_randr_monitor_info_outputs(info)[0] : info->name;
                monitor.name = atomName(c, info->name);
                monitor.x = info->x;
                monitor.y = info->y;
                monitor.width = info->width;
                monitor.height = info->height;
                monitor.primary = info->primary != 0;
                result.push_back(monitor);
            }
        }
    }
    if (result.empty()) // no RandR: the whole root window is the one monitor
        result.push_back({root, QStringLiteral("screen"), 0, 0, conn->screen->width_in_pixels, conn->screen->height_in_pixels, true});
    return result;
}

// Returns the viewable windows topmost first. Each costs several round trips to the server, and a
// window that closes in between is left out.
std::vector<ScreenWindow> X11ScreenSource::windows()
{
    Connection* conn = connectionOrNone();
    if (!conn)
        return {};
    xcb_connection_t* c = conn->c;
    const xcb_window_t root = conn->screen->root;

    // Bottom-to-top stacking order, from the window manager when one runs, else the root's children.
    std::vector<std::uint32_t> stack = cardinals(c, root, atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const bool managed = !stack.empty();
    if (!managed) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const auto* children = xcb_query_tree_children(tree.get());
            stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // Looked up once before the loop, since each lookup is a round trip of its own.
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t normalType = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialogType = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t above = atom(c, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");

    std::vector<ScreenWindow> result;
    // The stack runs bottom to top, so walking it backwards puts the front window first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const xcb_window_t w = *it;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // No attributes means the window is gone already; an input-only window has no pixels to
        // show.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const auto states = cardinals(c, w, stateAtom, XCB_ATOM_ATOM);
        // A window manager may leave a minimised window mapped, so being viewable is not enough.
        if (std::find(states.begin(), states.end(), hidden) != states.end())
            continue;
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        // The geometry's own x and y are relative to the parent, which may be a window manager's
        // frame. Translating the window's corner (0, 0) to the root gives its place on the screen.
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        ScreenWindow window;
        window.id = w;
        const auto pid = cardinals(c, w, pidAtom, XCB_ATOM_CARDINAL);
        // 0 stands for a window that does not tell its process.
        window.pid = pid.empty() ? 0 : std::int32_t(pid.front());
        const auto types = cardinals(c, w, typeAtom, XCB_ATOM_ATOM);
        // Only the first type counts, as the property lists types by preference; a window without
        // one passes as ordinary.
        const bool ordinaryType = types.empty() || types.front() == normalType || types.front() == dialogType;
        // Windows kept above others and those that bypass the window manager (menus, tooltips) are
        // still listed, but not as normal.
        window.normal = ordinaryType && std::find(states.begin(), states.end(), above) == states.end()
            && !attributes->override_redirect;
        window.x = origin->dst_x;
        window.y = origin->dst_y;
        window.width = geometry->width;
        window.height = geometry->height;
        result.push_back(window);
    }
    return result;
}

// ---- grabbing ----

namespace {

// Once the constructor is done the picture buffers and the scaler belong to the thread alone;
// other threads touch only the atomics until the destructor has joined it.
class X11Grab final : public ScreenGrab {
public:
    // The destructor does not run for an object whose constructor throws, so each throw after the
    // connection is made calls cleanup() first.
    X11Grab(const QString& display, const ScreenMonitor& monitor, const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
        : m_monitor(monitor), m_options(options), m_callbacks(std::move(callbacks))
    {
        m_c = connectTo(display, &m_screen);
        if (!m_c)
            throw MivoError(QStringLiteral("Couldn't open the X display."));
        // All the picture code below counts four bytes a pixel.
        if (m_screen->root_depth != 24 && m_screen->root_depth != 32) {
            cleanup();
            throw MivoError(QStringLiteral("The screen's colour depth (%1 bits) can't be recorded.").arg(m_screen->root_depth));
        }
        // The whole monitor at four bytes a pixel: 1920×1080 takes 8,294,400 bytes.
        const std::size_t bytes = std::size_t(m_monitor.width) * std::size_t(m_monitor.height) * 4;
        const auto* shm = xcb_get_extension_data(m_c, &xcb_shm_id);
        // Shared memory spares sending each picture through the connection. It is optional:
        // whichever step fails, m_shm stays null and grabInto() takes the slower path.
        if (shm && shm->present) {
            const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (id >= 0) {
                void* address = shmat(id, nullptr, 0);
                if (address != reinterpret_cast<void*>(-1)) {
                    m_segment = xcb_generate_id(m_c);
                    // The checked request waits for the server's answer. A server on another
                    // machine, for one, cannot attach memory of this one.
                    XcbReply<xcb_generic_error_t> error(
                        xcb_request_check(m_c, xcb_shm_attach_checked(m_c, m_segment, std::uint32_t(id), 0)));
                    if (error) {
                        qCWarning(lcCapture).noquote() << QStringLiteral("the X server refused shared memory (X error %1); grabbing "
                                                                         "through the connection")
                                                              .arg(error->error_code);
                        shmdt(address);
                        // Zeroed so that cleanup() does not detach a segment the server never
                        // attached.
                        m_segment = 0;
                    } else {
                        m_shm = static_cast<std::uint8_t*>(address);
                    }
                } else {
                    qCInfo(lcCapture).noquote() << QStringLiteral("no shared memory for screen grabs (%1); grabbing through the "
                                                                  "connection").arg(QString::fromLocal8Bit(std::strerror(errno)));
                }
                // Marked for removal whether or not the attach worked, so the segment does not
                // stay behind even if the process dies.
                shmctl(id, IPC_RMID, nullptr); // freed once both sides detach
            } else {
                qCInfo(lcCapture).noquote() << QStringLiteral("no shared memory for screen grabs (%1); grabbing through the "
                                                              "connection").arg(QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
        if (m_options.showCursor) {
            const auto* xfixes = xcb_get_extension_data(m_c, &xcb_xfixes_id);
            if (xfixes && xfixes->present) {
                // XFixes wants the client to state its version before other requests; without an
                // answer the pointer is left out.
                XcbReply<xcb_xfixes_query_version_reply_t> version(
                    xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 4, 0), nullptr));
                m_cursor = bool(version);
            }
            if (!m_cursor)
                qCInfo(lcCapture).noquote() << QStringLiteral("the X server has no XFixes; the pointer is not drawn into the recording");
        }
        // Without a scaler makeFrame() copies byte for byte, which is right only because both
        // sizes are then equal.
        if (m_options.width != m_monitor.width || m_options.height != m_monitor.height) {
            m_scaler = sws_getContext(m_monitor.width, m_monitor.height, AV_PIX_FMT_BGRA, m_options.width, m_options.height,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_scaler) {
                cleanup();
                throw MivoError(QStringLiteral("Couldn't scale the screen picture to %1×%2.").arg(m_options.width).arg(m_options.height));
            }
        }
        // One grab now, so that a monitor that can't be read fails the start rather than the first frame.
        QString reason;
        const std::int64_t asked = MonotonicClock::nowNs();
        if (!grabInto(reason)) {
            cleanup();
            throw MivoError(QStringLiteral("Couldn't grab the screen: %1.").arg(reason));
        }
        m_firstPts = asked + (MonotonicClock::nowNs() - asked) / 2;
        // Started last: run() uses everything set up above.
        m_thread = std::thread([this] { run(); });
    }

    // Waits for the thread, including a callback in progress, so a grab must not be destroyed from
    // its own callback: the thread would be joining itself.
    ~X11Grab() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        cleanup();
    }

    [[nodiscard]] std::uint64_t framesDelivered() const override { return m_delivered; }
    [[nodiscard]] std::uint64_t framesLate() const override { return m_late; }

private:
    // Call it only when the thread is not running. Pointers are cleared as they are released, so a
    // second call does nothing.
    void cleanup()
    {
        if (m_scaler)
            sws_freeContext(m_scaler);
        m_scaler = nullptr;
        if (m_c) {
            if (m_segment)
                xcb_shm_detach(m_c, m_segment);
            // The detach is only queued until the flush sends it.
            xcb_flush(m_c);
            xcb_disconnect(m_c);
            m_c = nullptr;
        }
        if (m_shm)
            shmdt(m_shm);
        m_shm = nullptr;
    }

    // Takes over and frees the error. It returns false in every case, so that grabInto() can fill
    // in the reason and fail in one statement. No reply and no error means the connection is gone.
    static bool failed(xcb_generic_error_t* rawError, QString& reason)
    {
        const XcbReply<xcb_generic_error_t> error(rawError);
        reason = error ? QStringLiteral("X error %1").arg(error->error_code) : QStringLiteral("the X connection broke");
        return false;
    }

    // Reads the monitor's picture into m_source (BGRX rows of width × 4 bytes), the pointer drawn in.
    bool grabInto(QString& reason)
    {
        const int w = m_monitor.width;
        const int h = m_monitor.height;
        xcb_generic_error_t* rawError = nullptr;
        if (m_shm) {
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                m_c, xcb_shm_get_image(m_c, m_screen->root, std::int16_t(m_monitor.x), std::int16_t(m_monitor.y), std::uint16_t(w),
                                       std::uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
                &rawError));
            if (!reply)
                return failed(rawError, reason);
            // The server writes straight into this memory, so the next grab overwrites it;
            // makeFrame() has to copy the picture out before then.
            m_source = m_shm;
        } else {
            XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
                m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, std::int16_t(m_monitor.x), std::int16_t(m_monitor.y),
                                   std::uint16_t(w), std::uint16_t(h), ~0u),
                &rawError));
            if (!reply)
                return failed(rawError, reason);
            const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
            // Checked before the copy, which would otherwise read past the reply. At three bytes a
            // pixel, 100×100 would bring 30,000 bytes where 40,000 are needed.
            if (std::size_t(xcb_get_image_data_length(reply.get())) < bytes) {
                reason = QStringLiteral("the picture came back short");
                return false;
            }
            // Copied because the reply is freed at the end of this block. The vector keeps its
            // storage from one frame to the next.
            m_copy.assign(xcb_get_image_data(reply.get()), xcb_get_image_data(reply.get()) + bytes);
            m_source = m_copy.data();
        }
        if (m_cursor)
            drawCursor();
        return true;
    }

    // Blends the XFixes cursor image (premultiplied ARGB) onto the grabbed picture.
    void drawCursor()
    {
        XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
            xcb_xfixes_get_cursor_image_reply(m_c, xcb_xfixes_get_cursor_image(m_c), nullptr));
        if (!cursor) {
            // A missing pointer image does not fail the grab.
            m_cursorFailures.failed(QStringLiteral("the frame goes without it"));
            return;
        }
        const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
        // The cursor's position is that of its hotspot, in root coordinates. With the pointer at
        // 2000, a hotspot of 4 and a monitor starting at 1920, the image begins at column 76.
        const int left = cursor->x - cursor->xhot - m_monitor.x;
        const int top = cursor->y - cursor->yhot - m_monitor.y;
        for (int row = 0; row < cursor->height; ++row) {
            const int y = top + row;
            // The image may hang over an edge or lie wholly on another monitor, so rows and
            // columns outside the picture are skipped.
            if (y < 0 || y >= m_monitor.height)
                continue;
            auto* line = reinterpret_cast<std::uint32_t*>(m_source + std::size_t(y) * std::size_t(m_monitor.width) * 4);
            for (int col = 0; col < cursor->width; ++col) {
                const int x = left + col;
                if (x < 0 || x >= m_monitor.width)
                    continue;
                const std::uint32_t src = image[row * cursor->width + col];
                const std::uint32_t alpha = src >> 24;
                if (alpha == 0)
                    continue;
                const std::uint32_t dst = line[x];
                std::uint32_t out = 0;
                // Handles blue, green and red; the top byte stays 0 here and makeFrame() fills it.
                for (int shift = 0; shift < 24; shift += 8) {
                    const std::uint32_t s = (src >> shift) & 0xff;
                    const std::uint32_t d = (dst >> shift) & 0xff;
                    // The source is already multiplied by its alpha, so only the picture is
                    // weighted: alpha 128, s 100 and d 200 give 100 + 200 × 127 / 255 = 199. The
                    // cap keeps a sum above 255 from spilling into the next channel.
                    out |= std::min<std::uint32_t>(255, s + d * (255 - alpha) / 255) << shift;
                }
                line[x] = out;
            }
        }
    }

    // The frame owns its pixels, so the receiver may keep it while the next grab overwrites
    // m_source.
    ScreenFrame makeFrame()
    {
        ScreenFrame frame;
        frame.width = m_options.width;
        frame.height = m_options.height;
        frame.stride = frame.width * 4;
        frame.pixels.resize(std::size_t(frame.stride) * std::size_t(frame.height));
        if (m_scaler) {
            // BGRA is a packed format: only the first plane is used.
            const std::uint8_t* src[4] = {m_source, nullptr, nullptr, nullptr};
            const int srcStride[4] = {m_monitor.width * 4, 0, 0, 0};
            std::uint8_t* dst[4] = {frame.pixels.data(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {frame.stride, 0, 0, 0};
            sws_scale(m_scaler, src, srcStride, 0, m_monitor.height, dst, dstStride);
        } else {
            std::memcpy(frame.pixels.data(), m_source, frame.pixels.size());
        }
        // X leaves the fourth byte undefined (depth 24): make the picture opaque.
        auto* px = reinterpret_cast<std::uint32_t*>(frame.pixels.data());
        const std::size_t count = frame.pixels.size() / 4;
        for (std::size_t i = 0; i < count; ++i)
            px[i] |= 0xff000000u;
        return frame;
    }

    // The grab thread's loop. It ends when the destructor sets m_stop or a grab fails.
    void run()
    {
        using clock = std::chrono::steady_clock;
        // 30 frames a second give 33,333,333 ns; a rate of 0 or less counts as 1, which avoids
        // dividing by zero.
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(1, m_options.fps));
        auto due = clock::now();
        bool first = true;
        while (!m_stop) {
            const auto now = clock::now();
            if (now < due) {
                // Sleeps at most 20 ms at a time, so that at a low frame rate a stop is still
                // noticed soon.
                std::this_thread::sleep_for(std::min<clock::duration>(due - now, std::chrono::milliseconds(20)));
                continue;
            }
            QString reason;
            // The constructor's grab is the first frame, of the moment it was read (the thread may start later).
            std::int64_t pts = first ? m_firstPts : MonotonicClock::nowNs();
            if (!first) {
                if (!grabInto(reason)) {
                    // A failed grab is final: there is no second try, and the thread ends after
                    // this one report.
                    if (m_callbacks.onFailure)
                        m_callbacks.onFailure(QStringLiteral("The screen grab stopped: %1.").arg(reason));
                    return;
                }
                // The picture is of the moment the X server read the screen, somewhere in the request's round
                // trip: a busy server can hold the request a while. The middle is nearest on either side.
                pts += (MonotonicClock::nowNs() - pts) / 2;
            }
            first = false;
            ScreenFrame frame = makeFrame();
            frame.ptsNs = pts;
            ++m_delivered;
            // Runs on this thread, so a slow receiver delays the next grab.
            if (m_callbacks.onFrame)
                m_callbacks.onFrame(std::move(frame));
            // Counted from the last due time, not from now, so small delays do not add up.
            due += interval;
            const auto after = clock::now();
            // At 40 ms a frame, with the next due at 40 and the time now 130, (130 - 40) / 40 = 2
            // ticks are missed. Due moves to 120, keeping the original rhythm, and the next grab
            // follows at once. A lag of up to one interval is caught up without being counted.
            if (after > due + interval) { // fell behind: skip the missed ticks instead of bursting
                const auto missed = (after - due) / interval;
                m_late += std::uint64_t(missed);
                due += interval * missed;
            }
        }
    }

    // The monitor as it was at the start; a later change of its place or size is not followed.
    ScreenMonitor m_monitor;
    ScreenGrabOptions m_options;
    ScreenGrabCallbacks m_callbacks;
    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::uint32_t m_segment = 0;
    // Null when pictures come through the connection.
    std::uint8_t* m_shm = nullptr;
    std::vector<std::uint8_t> m_copy;
    // Not owned: points into m_shm or m_copy, whichever the last grab filled.
    std::uint8_t* m_source = nullptr;
    std::int64_t m_firstPts = 0; // when the constructor's grab read the screen
    bool m_cursor = false;
    LogRepeats m_cursorFailures{lcCapture, QStringLiteral("the pointer image could not be read")}; // per frame: counted
    SwsContext* m_scaler = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_delivered{0};
    std::atomic<std::uint64_t> m_late{0};
    std::thread m_thread;
};

} // namespace

// Lists the monitors afresh, so the grab starts from their present layout. An unreachable server
// gives an empty list and so the same error as an unknown monitor. Errors from the grab's
// constructor pass on to the caller.
std::unique_ptr<ScreenGrab> X11ScreenSource::grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
{
    const auto list = monitors();
    const auto it = std::find_if(list.begin(), list.end(), [&](const ScreenMonitor& m) { return m.id == options.monitor; });
    if (it == list.end())
        throw MivoError(QStringLiteral("No display available to record."));
    ScreenGrabOptions sized = options;
    // One missing dimension replaces both: 1280×0 is sized from the monitor, not from the 1280.
    if (sized.width <= 0 || sized.height <= 0) {
        const auto size = captureSize(it->width, it->height, 1.0);
        sized.width = size.width;
        sized.height = size.height;
    }
    return std::make_unique<X11Grab>(m_display, *it, sized, std::move(callbacks));
}
