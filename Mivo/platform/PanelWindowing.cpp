/*
 * Gives a floating panel its place among the windows, its shapes and its three keys on X11. The
 * constructor hooks an event filter into the session; grabKeys() then takes the keys on the root
 * window, and each press comes back through that filter to handle(), which asks onKey and tells
 * the server what to do with the press. Both region setters go through setShape(). With a null
 * session every method returns early.
 */
#include "platform/PanelWindowing.h"

#include "base/LogCategories.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

namespace {
// The key symbols of the three keys.
constexpr xcb_keysym_t escapeSym = 0xff1b, upSym = 0xff52, downSym = 0xff54;
} // namespace

X11PanelWindowing::X11PanelWindowing(X11Session* session) : m_session(session)
{
    if (!m_session)
        return;
    xcb_connection_t* c = m_session->connection();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext && ext->present) {
        // XFixes answers nothing on a connection that has not told it which version it speaks.
        XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        // Regions came with version 2 of XFixes; without it setShape() does nothing and the window
        // keeps its full shape.
        m_xfixes = version && version->major_version >= 2;
    }
    m_compositor = std::make_unique<X11CompositorWatch>(m_session);
    QObject::connect(m_compositor.get(), &CompositorWatch::changed, [this](bool now) {
        // Looked up at each change, so the handler may be set or replaced after construction.
        if (onCompositingChanged)
            onCompositingChanged(now);
    });
    m_filter = m_session->addFilter([this](const xcb_generic_event_t* e) { return handle(e); });
    m_session->flush();
}

X11PanelWindowing::~X11PanelWindowing()
{
    if (!m_session)
        return;
    // The grabs are given back before the filter goes: a grabbed press that reached no filter
    // would never be answered.
    releaseKeys();
    m_session->removeFilter(m_filter);
}

bool X11PanelWindowing::compositing() const
{
    return m_compositor && m_compositor->compositing();
}

void X11PanelWindowing::prepare(quintptr window)
{
    if (!m_session || !window)
        return;
    xcb_ewmh_connection_t* ewmh = m_session->ewmh();
    const int screen = m_session->screenNumber();
    const auto w = static_cast<xcb_window_t>(window);
    // Asked of the window manager (a mapped window), and written for when none runs.
    xcb_ewmh_set_wm_desktop(ewmh, w, 0xFFFFFFFF);
    xcb_ewmh_request_change_wm_desktop(ewmh, screen, w, 0xFFFFFFFF, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_atom_t type = ewmh->_NET_WM_WINDOW_TYPE_UTILITY;
    xcb_ewmh_set_wm_window_type(ewmh, w, 1, &type);
    const xcb_atom_t states[] = {ewmh->_NET_WM_STATE_ABOVE, ewmh->_NET_WM_STATE_STICKY, ewmh->_NET_WM_STATE_SKIP_TASKBAR,
                                 ewmh->_NET_WM_STATE_SKIP_PAGER};
    // One EWMH state request carries two states, so the four go out as two messages.
    for (std::size_t i = 0; i < std::size(states); i += 2)
        xcb_ewmh_request_change_wm_state(ewmh, screen, w, XCB_EWMH_WM_STATE_ADD, states[i], states[i + 1],
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    m_session->flush();
}

void X11PanelWindowing::setShape(quintptr window, int kind, const std::optional<QRect>& rect)
{
    if (!m_session || !m_xfixes || !window)
        return;
    xcb_connection_t* c = m_session->connection();
    const auto w = static_cast<xcb_window_t>(window);
    // Taking the shape away restores the whole window, which differs from an empty region that
    // leaves nothing of it.
    if (!rect) {
        xcb_xfixes_set_window_shape_region(c, w, static_cast<xcb_shape_kind_t>(kind), 0, 0, XCB_XFIXES_REGION_NONE);
        m_session->flush();
        return;
    }
    const xcb_rectangle_t r{static_cast<int16_t>(rect->x()), static_cast<int16_t>(rect->y()),
                            static_cast<uint16_t>(std::max(0, rect->width())), static_cast<uint16_t>(std::max(0, rect->height()))};
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    // A rectangle without width or height becomes a region of zero rectangles: as an input shape,
    // every click then falls through the window. A width of -5 is clamped to 0 above, as it would
    // otherwise wrap to 65531.
    xcb_xfixes_create_region(c, region, r.width && r.height ? 1 : 0, &r);
    xcb_xfixes_set_window_shape_region(c, w, static_cast<xcb_shape_kind_t>(kind), 0, 0, region);
    // The server works through requests in order and has applied the region by now, so its id can
    // be freed at once.
    xcb_xfixes_destroy_region(c, region);
    m_session->flush();
}

void X11PanelWindowing::setInputRegion(quintptr window, const QRect& rect) { setShape(window, XCB_SHAPE_SK_INPUT, rect); }

void X11PanelWindowing::setVisibleRegion(quintptr window, const std::optional<QRect>& rect)
{
    setShape(window, XCB_SHAPE_SK_BOUNDING, rect);
}

bool X11PanelWindowing::grabKeys()
{
    if (!m_session)
        return false;
    if (!m_grabbed.empty())
        return true;
    xcb_connection_t* c = m_session->connection();
    const uint16_t lock = XCB_MOD_MASK_LOCK, num = m_session->numLockMask();
    // A passive grab matches the modifiers exactly, so each key is grabbed once for every state of
    // Caps Lock and NumLock. With Caps Lock as 2 and NumLock as 16 the variants are 0, 2, 16 and
    // 18.
    const uint16_t variants[] = {0, lock, num, uint16_t(lock | num)};
    bool all = true;
    for (const auto& [sym, key] : {std::pair{escapeSym, Key::escape}, {upSym, Key::up}, {downSym, Key::down}}) {
        XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_session->keySymbols(), sym));
        // The list of codes ends with XCB_NO_SYMBOL, so finding it first means that the keyboard
        // layout has no such key.
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) {
            all = false;
            continue;
        }
        const xcb_keycode_t code = codes.get()[0];
        bool taken = true;
        for (uint16_t mods : variants) {
            // Synchronous keyboard: the server holds the keyboard after a press until it is used or replayed.
            XcbReply<xcb_generic_error_t> error(xcb_request_check(
                c, xcb_grab_key_checked(c, 0, m_session->root(), mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)));
            // The checked request waits for the server's verdict; an error is how a grab already
            // held by another client shows.
            if (error)
                taken = false;
        }
        if (taken) {
            m_grabbed.insert({code, key});
        } else {
            // A key is kept with all four variants or not at all, else it would work or fail
            // depending on the lock keys. The other keys keep their grabs.
            for (uint16_t mods : variants)
                xcb_ungrab_key(c, code, m_session->root(), mods);
            all = false;
        }
    }
    m_session->flush();
    if (!all)
        qCInfo(lcIsland).noquote() << QStringLiteral("Escape and the arrow keys are held by another program: the open island does not get them");
    return all;
}

void X11PanelWindowing::releaseKeys()
{
    if (!m_session || m_grabbed.empty())
        return;
    xcb_connection_t* c = m_session->connection();
    const uint16_t lock = XCB_MOD_MASK_LOCK, num = m_session->numLockMask();
    // Ungrabbing must name the same modifier variants that grabKeys() used, or some grabs would
    // stay behind.
    for (const Grabbed& g : m_grabbed)
        for (uint16_t mods : {uint16_t(0), lock, num, uint16_t(lock | num)})
            xcb_ungrab_key(c, g.keycode, m_session->root(), mods);
    m_grabbed.clear();
    m_session->flush();
}

bool X11PanelWindowing::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != m_session->root())
        return false;
    // Grabbed is ordered by key code alone, so the Key given here is a mere filler; the entry
    // found holds the real one.
    const auto grabbed = m_grabbed.find(Grabbed{key->detail, Key::escape});
    if (grabbed == m_grabbed.end())
        return false;
    if (type == XCB_KEY_RELEASE)
        return true; // the release of a press this grab took
    const bool used = onKey && onKey(grabbed->key);
    // The synchronous grab has frozen the keyboard, so every press needs one of these answers,
    // also when no onKey is set: it is then replayed to the focused window.
    xcb_allow_events(m_session->connection(), used ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, key->time);
    // Without the flush the answer could wait in the output buffer while the keyboard stays
    // frozen.
    m_session->flush();
    return true;
}
