/*
 * Builds a snapshot of the top-level windows and finds the active one by asking the X server
 * through the session's connection. `list` first gets the window ids, from the window manager or
 * else from the root's children, then sends all property requests and reads the replies in a
 * second pass. Windows can disappear at any moment in between, so a missing reply leaves a field
 * at its default instead of ending the listing. Nothing is cached between calls.
 */
#include "platform/DesktopWindows.h"

#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

X11DesktopWindows::X11DesktopWindows(X11Session* session) : m_session(session) {}

X11DesktopWindows::~X11DesktopWindows() = default;

// The raw pointer is handed over before the ownership moves in; the session object itself stays
// where it is, so `m_session` remains valid. When no session opens, both are null, and `list` and
// `active` return nothing.
std::unique_ptr<X11DesktopWindows> X11DesktopWindows::ownSession()
{
    std::unique_ptr<X11Session> session = X11Session::open();
    auto out = std::make_unique<X11DesktopWindows>(session.get());
    out->m_own = std::move(session);
    return out;
}

namespace {

// The server's own top-level list, for a desktop without a window manager (the test server): mapped,
// not override-redirect children of the root.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<xcb_window_t> all;
    // The server returns children bottom of the stack first, the order `list` promises, and the
    // filter below keeps it.
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return all;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    // A child destroyed since the tree was read gives a null reply and is left out.
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
        if (a && !a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
            all.push_back(children[i]);
    }
    return all;
}

} // namespace

std::vector<DesktopWindow> X11DesktopWindows::list()
{
    std::vector<DesktopWindow> out;
    if (!m_session || !m_session->ewmh())
        return out;
    xcb_connection_t* c = m_session->connection();
    xcb_ewmh_connection_t* ewmh = m_session->ewmh();
    std::vector<xcb_window_t> ids;
    xcb_ewmh_get_windows_reply_t stacking{};
    if (xcb_ewmh_get_client_list_stacking_reply(ewmh, xcb_ewmh_get_client_list_stacking(ewmh, m_session->screenNumber()),
                                                &stacking, nullptr)) {
        // The ids are copied because the wipe on the next line frees the reply's memory they lie
        // in.
        ids.assign(stacking.windows, stacking.windows + stacking.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&stacking);
    } else {
        ids = rootChildren(c, m_session->root());
    }

    // Every request is sent before the first reply is read: one round trip for the whole list.
    struct Cookies {
        xcb_get_property_cookie_t pid, cls, name, type, transient, opacity;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
    };
    const xcb_atom_t opacityAtom = m_session->atom("_NET_WM_WINDOW_OPACITY");
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    // The initialisers follow the field order of `Cookies`. The first six fields share one type,
    // so swapping two of them still compiles but reads the wrong property; change both places
    // together.
    for (xcb_window_t id : ids)
        cookies.push_back({xcb_ewmh_get_wm_pid(ewmh, id), xcb_icccm_get_wm_class(c, id), xcb_ewmh_get_wm_name(ewmh, id),
                           xcb_ewmh_get_wm_window_type(ewmh, id), xcb_icccm_get_wm_transient_for(c, id),
                           xcb_get_property(c, 0, id, opacityAtom, XCB_ATOM_CARDINAL, 0, 1), xcb_get_geometry(c, id),
                           xcb_translate_coordinates(c, id, m_session->root(), 0, 0), xcb_get_window_attributes(c, id)});
    // Each pass claims every reply of its window, with no early exit, since unclaimed replies
    // would pile up in the connection. A window that has gone is still listed, with default
    // values.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        DesktopWindow w;
        w.id = ids[i];
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, cookies[i].pid, &pid, nullptr))
            w.pid = pid;
        xcb_icccm_get_wm_class_reply_t cls{};
        if (xcb_icccm_get_wm_class_reply(c, cookies[i].cls, &cls, nullptr)) {
            w.instanceName = QString::fromLocal8Bit(cls.instance_name);
            w.className = QString::fromLocal8Bit(cls.class_name);
            xcb_icccm_get_wm_class_reply_wipe(&cls);
        }
        xcb_ewmh_get_utf8_strings_reply_t name{};
        if (xcb_ewmh_get_wm_name_reply(ewmh, cookies[i].name, &name, nullptr)) {
            // The property's text is not null-terminated, so its length must be passed.
            w.title = QString::fromUtf8(name.strings, int(name.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        }
        xcb_ewmh_get_atoms_reply_t types{};
        bool typed = false;
        bool normal = false;
        if (xcb_ewmh_get_wm_window_type_reply(ewmh, cookies[i].type, &types, nullptr)) {
            typed = types.atoms_len > 0;
            // A window may list several types in order of preference; only the first decides.
            normal = typed && types.atoms[0] == ewmh->_NET_WM_WINDOW_TYPE_NORMAL;
            xcb_ewmh_get_atoms_reply_wipe(&types);
        }
        xcb_window_t transientFor = XCB_WINDOW_NONE;
        const bool transient =
            xcb_icccm_get_wm_transient_for_reply(c, cookies[i].transient, &transientFor, nullptr) && transientFor;
        // A stated type outranks the transient hint: a window typed as dialog is not normal even
        // without an owner. With no type, one that is transient for another window is not normal,
        // and one that is not transient is.
        w.normal = typed ? normal : !transient;
        // The size comes from here and the position from the translated origin below: a reply of
        // 4,28 800x600 with an origin of 104,128 ends as 104,128 800x600.
        if (const XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, cookies[i].geometry, nullptr)); g)
            w.geometry = QRect(g->x, g->y, g->width, g->height);
        // Under a reparenting window manager the geometry is relative to its frame: place it on the screen.
        if (const XcbReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(c, cookies[i].origin, nullptr)); t)
            w.geometry.moveTo(t->dst_x, t->dst_y);
        // Any client can write this property, so its type, width and length are checked before the
        // value is read. The full 32-bit range maps to 0–1: 4294967295 gives 1.0 and 2147483647
        // about 0.5.
        if (const XcbReply<xcb_get_property_reply_t> o(xcb_get_property_reply(c, cookies[i].opacity, nullptr));
            o && o->type == XCB_ATOM_CARDINAL && o->format == 32 && xcb_get_property_value_length(o.get()) >= 4)
            w.opacity = double(*static_cast<const uint32_t*>(xcb_get_property_value(o.get()))) / 4294967295.0;
        if (const XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i].attributes, nullptr)); a)
            w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
        out.push_back(std::move(w));
    }
    return out;
}

std::optional<uint32_t> X11DesktopWindows::active()
{
    if (!m_session || !m_session->ewmh())
        return std::nullopt;
    xcb_ewmh_connection_t* ewmh = m_session->ewmh();
    xcb_window_t window = XCB_WINDOW_NONE;
    // A missing property and an explicit "none" from the window manager both mean that no window
    // is in front.
    if (!xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, m_session->screenNumber()), &window,
                                          nullptr) ||
        window == XCB_WINDOW_NONE)
        return std::nullopt;
    return window;
}
