#include "platform/CompositorWatch.h"

#include "base/LogCategories.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <xcb/xfixes.h>

std::unique_ptr<CompositorWatch> CompositorWatch::standard(QObject* parent)
{
    return std::make_unique<X11CompositorWatch>(X11Session::shared(), parent);
}

X11CompositorWatch::X11CompositorWatch(X11Session* session, QObject* parent)
    : CompositorWatch(parent), m_session(session)
{
    if (!m_session)
        return;
    xcb_connection_t* c = m_session->connection();
    const xcb_atom_t selection =
        m_session->atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_session->screenNumber()).toLatin1().constData());
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // The extension answers nothing before its version was asked on this connection.
        XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        if (version) {
            const uint8_t notify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
            m_filter = m_session->addFilter([this, notify, selection](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != notify)
                    return false;
                const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
                if (e->selection == selection)
                    set(e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && e->owner != XCB_NONE);
                return false;
            });
            xcb_xfixes_select_selection_input(c, m_session->root(), selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
    }
    if (!m_filter)
        qCInfo(lcWindows).noquote() << QStringLiteral("the X server has no XFixes; a compositor started later is not noticed");
    // Read after the selection is watched, so a change in between is not lost.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    m_compositing = owner && owner->owner != XCB_NONE;
    qCInfo(lcWindows).noquote() << (m_compositing ? QStringLiteral("a compositor runs")
                                                  : QStringLiteral("no compositor runs: transparent corners are filled"));
    m_session->flush();
}

X11CompositorWatch::~X11CompositorWatch()
{
    if (m_session && m_filter)
        m_session->removeFilter(m_filter);
}

void X11CompositorWatch::set(bool compositing)
{
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    qCInfo(lcWindows).noquote() << (compositing ? QStringLiteral("a compositor started") : QStringLiteral("the compositor ended"));
    emit changed(compositing);
}
