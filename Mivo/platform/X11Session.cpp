/*
 * Opens a connection to an X server, gathers what key grabs and window tracking need from it, and
 * passes its events to the installed filters. The shared session is opened once on first use, and
 * a failed open leaves a reason string behind. Events arrive by two paths, the socket notifier and
 * a drain before the event loop sleeps, and both end in dispatch(), which updates the keyboard
 * state first and then offers the event to the filters in token order.
 */
#include "platform/X11Session.h"

#include "base/LogCategories.h"
#include "platform/XcbReply.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {
constexpr xcb_keysym_t numLockKeysym = 0xff7f;

// Kept outside the class because a failed open() returns no object to hold it.
QString s_unavailable;
} // namespace

void X11Session::EwmhDeleter::operator()(xcb_ewmh_connection_t* e) const
{
    // The wipe frees what the library allocated inside the struct; the struct itself came from new
    // in open().
    xcb_ewmh_connection_wipe(e);
    delete e;
}

X11Session::~X11Session()
{
    // The notifier goes first: it watches the connection's socket and is also the context object
    // of the aboutToBlock connection, so destroying it ends both callbacks that hold a raw pointer
    // to this session. The key table goes before the connection it was made from.
    m_notifier.reset();
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
    m_ewmh.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::unique_ptr<X11Session> X11Session::open(const QByteArray& display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty()) {
        s_unavailable = QStringLiteral("no X11 display (DISPLAY is unset; a Wayland session without XWayland "
                                       "has no global shortcuts or posted keys)");
        return nullptr;
    }
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name.constData(), &screen);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // must still be disconnected to free it.
    if (const int error = c ? xcb_connection_has_error(c) : -1) {
        if (c)
            xcb_disconnect(c);
        s_unavailable = QStringLiteral("cannot connect to the X server at %1 (xcb error %2)")
                            .arg(QString::fromLocal8Bit(name))
                            .arg(error);
        return nullptr;
    }
    std::unique_ptr<X11Session> s(new X11Session);
    s->m_connection = c;
    s->m_screenNumber = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen the display name selected: for ":0.1" screen is 1, so the iterator
    // advances once.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    s->m_root = it.data->root;

    auto* ewmh = new xcb_ewmh_connection_t{};
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, ewmh);
    if (xcb_ewmh_init_atoms_replies(ewmh, cookies, nullptr)) {
        // Ownership passes only after the atoms have loaded; otherwise ewmh() stays null and the
        // session still opens.
        s->m_ewmh.reset(ewmh);
    } else {
        delete ewmh;
        qCWarning(lcWindows).noquote() << QStringLiteral("the X server's window-manager atoms are unavailable; the front window is not followed");
    }
    s->m_keySymbols = xcb_key_symbols_alloc(c);

    // This reply belongs to xcb's own cache and must not be freed, so it is not put in an
    // XcbReply.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    s->m_hasXTest = xtest && xtest->present;

    // Needs m_keySymbols, so it comes after the key table is allocated.
    s->readNumLockMask();

    s->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    // Moving the unique_ptr to the caller does not move the session, so this pointer stays valid.
    X11Session* raw = s.get();
    QObject::connect(s->m_notifier.get(), &QSocketNotifier::activated, [raw] { raw->dispatchPending(); });
    // A synchronous reply (an atom, a grab check) reads every event that came before it off the socket into
    // xcb's own queue; the socket then stays quiet and those events would wait for unrelated traffic. Drain
    // that queue each time the event loop is about to sleep.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
        QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, s->m_notifier.get(), [raw] { raw->dispatchQueued(); });
    return s;
}

void X11Session::readNumLockMask()
{
    // Which ModN carries NumLock: grabs must be repeated with it set.
    xcb_connection_t* c = m_connection;
    if (const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        mapping) {
        const XcbReply<xcb_keycode_t> numLockCodes(
            m_keySymbols ? xcb_key_symbols_get_keycode(m_keySymbols, numLockKeysym) : nullptr);
        const xcb_keycode_t* numLock = numLockCodes.get();
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perMod = mapping->keycodes_per_modifier;
        // The table has eight rows of perMod keycodes: Shift, Lock, Control, Mod1 to Mod5. With
        // perMod 4, a match at index 16 is row 4, which gives 1 << 4 = 0x10, the Mod2 bit. Without
        // a match the mask keeps its earlier value.
        for (int mod = 0; numLock && mod < 8; ++mod) {
            for (int k = 0; k < perMod; ++k) {
                for (const xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n) {
                    if (codes[mod * perMod + k] == *n && *n != 0)
                        m_numLockMask = uint16_t(1u << mod);
                }
            }
        }
    } else {
        qCWarning(lcHotkey).noquote() << QStringLiteral("could not read the modifier mapping; shortcuts ignore NumLock");
    }
}

X11Session* X11Session::shared()
{
    // A failed attempt is remembered too, so later calls return nullptr without trying to connect
    // again.
    static bool tried = false;
    static std::unique_ptr<X11Session> session;
    if (!tried) {
        tried = true;
        session = open();
    }
    return session.get();
}

QString X11Session::unavailableReason() { return s_unavailable; }

xcb_atom_t X11Session::atom(const char* name)
{
    const QByteArray key(name);
    if (auto it = m_atoms.find(key); it != m_atoms.end())
        return it->second;
    xcb_atom_t value = XCB_ATOM_NONE;
    // The 0 lets the server create an atom that does not exist yet. The first lookup of a name
    // waits for a round trip.
    if (const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, key.size(), name), nullptr));
        reply)
        value = reply->atom;
    else
        qCWarning(lcPaste).noquote() << QStringLiteral("could not look up the X atom %1 (the X connection broke)").arg(QLatin1String(name));
    // A failed lookup is stored as XCB_ATOM_NONE, so it is neither repeated nor logged again for
    // that name.
    m_atoms[key] = value;
    return value;
}

int X11Session::addFilter(Filter filter)
{
    // Tokens only count up, so filters run in the order they were added.
    const int token = m_nextFilter++;
    m_filters[token] = std::move(filter);
    return token;
}

void X11Session::removeFilter(int token) { m_filters.erase(token); }

void X11Session::dispatchPending()
{
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)})
        dispatch(event.get());
}

void X11Session::dispatchQueued()
{
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(m_connection)})
        dispatch(event.get());
}

void X11Session::dispatch(const xcb_generic_event_t* event)
{
    // A new keyboard layout (setxkbmap, a layout switch) or key map: the server tells every client with a core
    // MappingNotify. The key table is read again before the filters hear of it, so they look keys up anew.
    if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
        // The 0x7f mask drops the bit that marks events sent by another client. The cast is needed
        // because xcb_refresh_keyboard_mapping takes a non-const event.
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<xcb_generic_event_t*>(event));
        if (m_keySymbols)
            xcb_refresh_keyboard_mapping(m_keySymbols, mapping);
        // A pointer mapping changes only mouse buttons, so the round trip is skipped.
        if (mapping->request != XCB_MAPPING_POINTER)
            readNumLockMask();
    }
    // A filter may remove itself (or another) while it runs: walk a snapshot of the tokens.
    std::vector<int> tokens;
    tokens.reserve(m_filters.size());
    for (const auto& [token, filter] : m_filters)
        tokens.push_back(token);
    for (int token : tokens) {
        // Looked up again because an earlier filter may have removed this one. Filters added
        // meanwhile are not in the snapshot and first see the next event.
        auto it = m_filters.find(token);
        if (it != m_filters.end() && it->second(event))
            return;
    }
}

// xcb buffers requests, so one that waits for no reply may stay unsent until this runs.
void X11Session::flush() { xcb_flush(m_connection); }

void X11Session::flushToolkit()
{
    // The interface is null when Qt runs on another platform plugin, and then nothing is sent.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
        xcb_flush(c);
}
