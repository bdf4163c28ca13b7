#pragma once
#include "base/Log.h"
#include "base/LogCategories.h"
#include "platform/ScreenSource.h"

// The X11 window system through xcb: RandR monitors, EWMH window lists (the stacking client list, or the root
// window's children when no window manager runs), MIT-SHM grabs (plain GetImage without it) with the XFixes
// cursor drawn in.
//
// X11 has no screen-recording permission and no way to leave one process's windows out of a grab: a recording
// shows Mivo's own windows when they are on the recorded monitor.
//
// Thread rule: main thread only; each grab runs on its own thread with its own connection.
class X11ScreenSource final : public ScreenSource {
public:
    // `display` as in $DISPLAY; empty means $DISPLAY.
    explicit X11ScreenSource(QString display = {});
    ~X11ScreenSource() override;
    [[nodiscard]] std::vector<ScreenMonitor> monitors() override;
    [[nodiscard]] std::vector<ScreenWindow> windows() override;
    [[nodiscard]] std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) override;

    // Whether an X server answers on `display` (tests skip without one).
    [[nodiscard]] static bool available(const QString& display = {});
    // Whether a grab of the root window works now: 0 when a 1 × 1 picture of it comes back, else the X error
    // code of the refused grab (-1 when no X server answers).
    [[nodiscard]] static int grabCheck(const QString& display = {});

private:
    struct Connection;
    Connection& connection();
    Connection* connectionOrNone();
    QString m_display;
    std::unique_ptr<Connection> m_connection;
    // The listings are asked on every refresh of the pickers: a missing display is logged once, then counted.
    LogRepeats m_listingFailures{lcCapture, QStringLiteral("the screen listings have no X display")};
};
