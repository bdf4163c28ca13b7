#include "platform/ActiveWindows.h"

#include "base/LogCategories.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/xcb_ewmh.h>

X11ActiveWindows::X11ActiveWindows(X11Session* session) : m_session(session)
{
    if (!m_session || !m_session->ewmh())
        return;
    // The window manager announces a new front window by changing _NET_ACTIVE_WINDOW on the root window.
    xcb_connection_t* c = m_session->connection();
    const XcbReply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_session->root()), nullptr));
    if (!attrs)
        qCWarning(lcWindows).noquote() << QStringLiteral("could not read the root window's events; listening for the front window only");
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_session->root(), XCB_CW_EVENT_MASK, &mask);
    m_session->flush();
    const xcb_atom_t active = m_session->ewmh()->_NET_ACTIVE_WINDOW;
    m_filter = m_session->addFilter([this, active](const xcb_generic_event_t* e) {
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window != m_session->root() || p->atom != active)
            return false;
        notify(front());
        return false; // other listeners of root properties may want it too
    });
}

X11ActiveWindows::~X11ActiveWindows()
{
    if (m_session && m_filter)
        m_session->removeFilter(m_filter);
}

std::optional<ActiveWindows::Window> X11ActiveWindows::front() const
{
    if (!m_session || !m_session->ewmh())
        return std::nullopt;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t* ewmh = m_session->ewmh();
    if (!xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, m_session->screenNumber()),
                                          &window, nullptr) ||
        window == XCB_WINDOW_NONE)
        return std::nullopt;
    return lookup(window);
}

std::optional<bool> X11ActiveWindows::isFront(uint32_t id) const
{
    if (!m_session || !m_session->ewmh())
        return std::nullopt;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t* ewmh = m_session->ewmh();
    // No property at all: no window manager publishes the front window. None: a window not of this X server
    // (a Wayland window) or nothing is in front.
    if (!xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, m_session->screenNumber()), &window, nullptr))
        return std::nullopt;
    return id != XCB_WINDOW_NONE && window == id;
}

std::optional<ActiveWindows::Window> X11ActiveWindows::lookup(uint32_t id) const
{
    if (!m_session || !id)
        return std::nullopt;
    xcb_connection_t* c = m_session->connection();
    if (!XcbReply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)))
        return std::nullopt; // the window is gone: no error, it closed
    Window w;
    w.id = id;
    if (xcb_ewmh_connection_t* ewmh = m_session->ewmh()) {
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, xcb_ewmh_get_wm_pid(ewmh, id), &pid, nullptr))
            w.pid = pid;
        xcb_ewmh_get_utf8_strings_reply_t name{};
        if (xcb_ewmh_get_wm_name_reply(ewmh, xcb_ewmh_get_wm_name(ewmh, id), &name, nullptr)) {
            w.name = QString::fromUtf8(name.strings, int(name.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        }
    }
    if (w.name.isEmpty()) {
        auto cookie = xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024);
        if (const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr)); reply)
            w.name = QString::fromLocal8Bit(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                            xcb_get_property_value_length(reply.get()));
    }
    return w;
}

bool X11ActiveWindows::activate(uint32_t id)
{
    if (!m_session || !m_session->ewmh())
        return false;
    // Source indication 2 ("pager"): a request on the user's behalf, which window managers honour even when
    // the window's own application is not in front.
    xcb_ewmh_request_change_active_window(m_session->ewmh(), m_session->screenNumber(), id,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
    m_session->flush();
    return true;
}
