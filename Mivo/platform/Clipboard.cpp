#include "platform/Clipboard.h"

#include "platform/X11Session.h"
#include "platform/XcbReply.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {
bool isPlainText(const QString& mime) { return mime.startsWith(QLatin1String("text/plain")); }
} // namespace

QString Clipboard::text() const
{
    for (const Item& item : items()) {
        if (isPlainText(item.first))
            return QString::fromUtf8(item.second);
    }
    return {};
}

std::unique_ptr<Clipboard> Clipboard::system(X11Session* session)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        return std::make_unique<QtClipboard>();
    if (session)
        return std::make_unique<X11Clipboard>(session);
    return std::make_unique<MemoryClipboard>();
}

bool QtClipboard::setItems(const std::vector<Item>& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto* data = new QMimeData;
    for (const auto& [mime, bytes] : items) {
        if (isPlainText(mime))
            data->setText(QString::fromUtf8(bytes));
        else if (mime.startsWith(QLatin1String("image/")))
            data->setImageData(QImage::fromData(bytes));
        data->setData(mime, bytes);
    }
    clipboard->setMimeData(data); // takes ownership
    return true;
}

std::vector<Clipboard::Item> QtClipboard::items() const
{
    std::vector<Item> out;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return out;
    for (const QString& format : data->formats())
        out.emplace_back(format, data->data(format));
    return out;
}

X11Clipboard::X11Clipboard(X11Session* session) : m_session(session)
{
    xcb_connection_t* c = m_session->connection();
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_session->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_session->flush();
    m_filter = m_session->addFilter([this](const xcb_generic_event_t* e) { return handle(e); });
}

X11Clipboard::~X11Clipboard()
{
    m_session->removeFilter(m_filter);
    xcb_destroy_window(m_session->connection(), m_window);
    m_session->flush();
}

bool X11Clipboard::setItems(const std::vector<Item>& items)
{
    xcb_connection_t* c = m_session->connection();
    const xcb_atom_t clipboard = m_session->atom("CLIPBOARD");
    xcb_set_selection_owner(c, m_window, clipboard, XCB_CURRENT_TIME);
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    const bool owned = reply && reply->owner == m_window;
    if (owned)
        m_items = items;
    return owned;
}

bool X11Clipboard::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_CLEAR) {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (clear->owner != m_window)
            return false;
        m_items.clear(); // another client owns the clipboard now
        return true;
    }
    if (type != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->owner != m_window)
        return false;

    xcb_connection_t* c = m_session->connection();
    // Old clients name no property: the target's own atom is used then.
    const xcb_atom_t property = request->property ? request->property : request->target;
    const xcb_atom_t targets = m_session->atom("TARGETS");
    const xcb_atom_t utf8 = m_session->atom("UTF8_STRING");
    const xcb_atom_t text = m_session->atom("TEXT");
    bool answered = false;
    if (request->target == targets) {
        std::vector<xcb_atom_t> list{targets};
        for (const auto& [mime, bytes] : m_items) {
            list.push_back(m_session->atom(mime.toUtf8().constData()));
            if (isPlainText(mime)) {
                list.push_back(utf8);
                list.push_back(XCB_ATOM_STRING);
                list.push_back(text);
            }
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(list.size()), list.data());
        answered = true;
    } else {
        for (const auto& [mime, bytes] : m_items) {
            const xcb_atom_t mimeAtom = m_session->atom(mime.toUtf8().constData());
            const bool textTarget = isPlainText(mime) &&
                                    (request->target == utf8 || request->target == XCB_ATOM_STRING || request->target == text);
            if (request->target != mimeAtom && !textTarget)
                continue;
            const xcb_atom_t dataType =
                textTarget ? (request->target == XCB_ATOM_STRING ? xcb_atom_t(XCB_ATOM_STRING) : utf8) : mimeAtom;
            const QByteArray data = request->target == XCB_ATOM_STRING ? QString::fromUtf8(bytes).toLatin1() : bytes;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, dataType, 8,
                                uint32_t(data.size()), data.constData());
            answered = true;
            break;
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    m_session->flush();
    return true;
}
