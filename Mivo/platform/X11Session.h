#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <vector>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>

class QSocketNotifier;

// One connection to the X server for the desktop pieces (key grabs, posted keys, the active window, the
// clipboard). It is independent of the toolkit's own connection, so it also works when Qt runs offscreen.
// Events are read when the connection's socket becomes readable and handed to every installed filter; a
// keyboard-mapping change refreshes the key table and the NumLock bit before the filters see it.
//
// Thread rule: main thread only.
class X11Session {
public:
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Opens the display (empty = $DISPLAY). Nothing, with a log line naming why, when there is none.
    static std::unique_ptr<X11Session> open(const QByteArray& display = {});
    // The process's session, opened on first use; nullptr when no X server is reachable (unavailableReason()
    // says why; callers log it). Never closed before the process ends.
    static X11Session* shared();
    // Why shared() is nullptr ("" when it is not).
    static QString unavailableReason();

    [[nodiscard]] xcb_connection_t* connection() const { return m_connection; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }
    [[nodiscard]] int screenNumber() const { return m_screenNumber; }
    [[nodiscard]] xcb_ewmh_connection_t* ewmh() const { return m_ewmh.get(); }
    [[nodiscard]] xcb_key_symbols_t* keySymbols() const { return m_keySymbols; }
    // Whether the XTest extension is there (needed to post key events).
    [[nodiscard]] bool hasXTest() const { return m_hasXTest; }
    // The modifier bit that NumLock sets on this server (Mod2 on nearly every layout).
    [[nodiscard]] uint16_t numLockMask() const { return m_numLockMask; }

    [[nodiscard]] xcb_atom_t atom(const char* name);

    // A filter answers true when it consumed the event. Errors of unchecked requests arrive as events with
    // response_type 0.
    using Filter = std::function<bool(const xcb_generic_event_t*)>;
    int addFilter(Filter filter);
    void removeFilter(int token);
    // Reads and dispatches every event already queued (also called by the socket notifier).
    void dispatchPending();
    // Dispatches the events xcb already holds without reading the socket (run before the event loop sleeps).
    void dispatchQueued();
    void flush();
    // Sends what the toolkit's own X connection holds (nothing without one, as offscreen). Qt writes a window's
    // opacity as a property and leaves the request in that connection's buffer until it next draws or flushes.
    static void flushToolkit();

private:
    X11Session() = default;
    void dispatch(const xcb_generic_event_t* event);
    void readNumLockMask();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    struct EwmhDeleter { void operator()(xcb_ewmh_connection_t* e) const; };
    std::unique_ptr<xcb_ewmh_connection_t, EwmhDeleter> m_ewmh;
    xcb_key_symbols_t* m_keySymbols = nullptr;
    bool m_hasXTest = false;
    uint16_t m_numLockMask = XCB_MOD_MASK_2;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Filter> m_filters;
    int m_nextFilter = 1;
    std::map<QByteArray, xcb_atom_t> m_atoms;
};
