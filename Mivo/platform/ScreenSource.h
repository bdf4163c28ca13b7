#pragma once
#include "base/MivoError.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The window system as capture sees it: the connected monitors, the windows of a process, and grabs of one
// monitor's picture with the pointer drawn in. The real ones are X11 (X11ScreenSource: RandR, EWMH, MIT-SHM,
// XFixes) and, on Wayland, the desktop's ScreenCast portal with PipeWire (PortalScreenSource); tests use
// FakeScreenSource.

using DisplayID = std::uint32_t;

// A connected monitor. `id` is the window system's identifier (the RandR output), `name` the output's name
// ("HDMI-1", "screen" under Xvfb), the screen's name in settings. Geometry in pixels on the root window.
struct ScreenMonitor {
    DisplayID id = 0;
    QString name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

// A top-level window, frontmost first in a window list. `normal` is false for docks, panels, menus and
// windows kept above others: the layer of ordinary application windows.
struct ScreenWindow {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    bool normal = true;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One grabbed picture: 32-bit BGRA (alpha 255), `stride` bytes per row, stamped on CLOCK_MONOTONIC.
struct ScreenFrame {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::int64_t ptsNs = 0;
};

struct ScreenGrabOptions {
    DisplayID monitor = 0;
    // Size of the delivered frames; the monitor's picture is scaled to it (both even, see captureSize).
    int width = 0;
    int height = 0;
    // At most this many frames per second.
    int fps = 30;
    bool showCursor = true;
};

struct ScreenGrabCallbacks {
    // Each frame, on the grab's own thread (picture conversion happens there, never on the main thread).
    std::function<void(ScreenFrame&&)> onFrame;
    // The grab ended without being asked to (the X connection broke, the monitor vanished, the stream broke); at
    // most once (for either callback), on the grab's thread.
    std::function<void(const QString& reason)> onFailure;
    // The user ended the sharing through the desktop ("stop sharing"); at most once (for either callback), on any
    // thread. Unset: reported through onFailure.
    std::function<void(const QString& reason)> onStoppedByUser;
};

// The user refused to share the screen (dismissed the desktop's chooser): not a failure to try again.
class ScreenGrabRefused : public MivoError {
public:
    using MivoError::MivoError;
};

// What the desktop answered when asked to share the screen (ScreenSource::share).
struct ScreenShare {
    enum class Outcome { shared, refused, failed, withdrawn };
    Outcome outcome = Outcome::shared;
    // Why the screen is not shared; empty when it is.
    QString message;
};

// A running grab; destroying it stops the grab thread and waits for it.
class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    // Frames delivered and frames skipped because the grab fell behind its frame interval.
    [[nodiscard]] virtual std::uint64_t framesDelivered() const = 0;
    [[nodiscard]] virtual std::uint64_t framesLate() const = 0;
};

// Thread rule: main thread only.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Connected monitors in the window system's order; empty without a display.
    [[nodiscard]] virtual std::vector<ScreenMonitor> monitors() = 0;
    // The primary monitor's id, else the first monitor's; nothing without monitors.
    [[nodiscard]] virtual std::optional<DisplayID> mainMonitor();
    // Visible top-level windows, frontmost first.
    [[nodiscard]] virtual std::vector<ScreenWindow> windows() = 0;
    // Asks for the screen before a grab, where the desktop must be asked first (its chooser can stay open for
    // minutes): `done` runs once on the main thread with the answer, the event loop serving the window meanwhile,
    // possibly before share returns. The next grab() starts what was shared, or throws what was answered
    // (ScreenGrabRefused, MivoError). The default shares at once: a window system that asks nothing.
    virtual void share(const ScreenGrabOptions& options, std::function<void(const ScreenShare&)> done);
    // Gives up a share still waiting for the desktop, or answered and not yet grabbed: what the desktop opened
    // for it is closed, and a waiting `done` answers `withdrawn`.
    virtual void withdrawShare() {}
    // Starts grabbing; returns once the first grab can be made. Throws MivoError on failure.
    [[nodiscard]] virtual std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) = 0;
};

// Frame size for a monitor of `width` × `height` pixels at `scale` pixels per point: scaled down so that the
// width is at most `maxWidth`, each side rounded down to an even number (what video encoders need).
struct CaptureSize {
    int width = 0;
    int height = 0;
};
[[nodiscard]] CaptureSize captureSize(double widthPoints, double heightPoints, double scale, int maxWidth = 3024);
