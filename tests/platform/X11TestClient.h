#pragma once
#include "support/X11InputLock.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/X11Session.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Another X client for the tests: it holds grabs, owns windows and plays the window manager, on its own
// connection to the test session's X server.
// Connects to $DISPLAY. The test server resets itself whenever its last client leaves and refuses connections
// for a moment meanwhile; test processes come and go, so a refused connection is retried for a while.
inline xcb_connection_t* connectWithRetry()
{
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c) || attempt == 50)
            return c;
        xcb_disconnect(c);
        ::usleep(50'000);
    }
}

class X11TestClient {
public:
    X11TestClient()
    {
        m_c = connectWithRetry();
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~X11TestClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    [[nodiscard]] bool ok() const { return !xcb_connection_has_error(m_c); }
    [[nodiscard]] xcb_connection_t* c() const { return m_c; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    xcb_keycode_t keycode(xcb_keysym_t sym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }
    xcb_atom_t atom(const char* name) const
    {
        auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }
    // Waits until the server has handled everything sent so far.
    void sync() const { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_window_t window(const QByteArray& name, uint32_t eventMask)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const uint32_t values[] = {eventMask};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(name.size()), name.constData());
        xcb_map_window(m_c, w);
        sync();
        return w;
    }
    void setCardinal(xcb_window_t w, const char* property, xcb_atom_t type, uint32_t value)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom(property), type, 32, 1, &value);
        sync();
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// A window that takes the keyboard focus, is announced as the front one and, on Ctrl+V, asks for the clipboard
// as UTF-8 text: the receiving application of a paste. `pump` reads what arrived; `received` is the pasted text.
class PasteTarget {
public:
    PasteTarget(X11TestClient& client, const char* title) : m_client(client)
    {
        m_window = client.window(title, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE);
        xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        // Play the window manager's part: announce the window as the front one.
        client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, m_window);
        m_v = client.keycode('v');
        m_clipboard = client.atom("CLIPBOARD");
        m_utf8 = client.atom("UTF8_STRING");
        m_into = client.atom("MIVO_TEST_PASTE");
    }
    // Handles the events that arrived; true once a paste was received.
    bool pump()
    {
        xcb_connection_t* c = m_client.c();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
                if (key->detail == m_v && (key->state & XCB_MOD_MASK_CONTROL)) {
                    ++pastes;
                    xcb_convert_selection(c, m_window, m_clipboard, m_utf8, m_into, XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->property == m_into) {
                    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 1, m_window, m_into, m_utf8, 0, 4096), nullptr);
                    if (reply) {
                        received = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                     xcb_get_property_value_length(reply));
                        free(reply);
                    }
                }
            }
            free(e);
        }
        return !received.isEmpty();
    }
    QString received;
    int pastes = 0;

private:
    X11TestClient& m_client;
    xcb_window_t m_window = 0;
    xcb_keycode_t m_v = 0;
    xcb_atom_t m_clipboard = 0, m_utf8 = 0, m_into = 0;
};

// The session under test, opened with the same patience.
inline std::unique_ptr<X11Session> openSession()
{
    for (int attempt = 0;; ++attempt) {
        if (auto session = X11Session::open(); session || attempt == 50)
            return session;
        ::usleep(50'000);
    }
}

// Runs the Qt event loop until `done` holds or `ms` passed (an outside process and server answer in real time).
// Named for the X server: the bus fixtures' waitUntil, with the same signature, spins differently.
inline bool x11WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

inline bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Whether the X server named by $DISPLAY answers now.
inline bool x11Reachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* c = connectWithRetry();
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

#define MIVO_NEEDS_X11()                                                                                      \
    do {                                                                                                     \
        if (!x11Reachable())                                                                                 \
            GTEST_SKIP() << "no X server answers (DISPLAY unset or unreachable; scripts/test-session starts Xvfb)"; \
    } while (0)

#define MIVO_NEEDS_XDOTOOL()                                                                                  \
    do {                                                                                                     \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())                             \
            GTEST_SKIP() << "xdotool is not installed";                                                      \
    } while (0)
