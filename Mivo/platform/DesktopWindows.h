#pragma once
// The desktop's top-level windows with their owners and kinds, and the one in front, through the window
// manager's EWMH properties (the X server's own top-level list when no window manager publishes one).
// Thread rule: the thread of its X11Session (the process's shared one lives on the main thread; a worker that lists
// windows opens a session of its own).
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class X11Session;

struct DesktopWindow {
    uint32_t id = 0;
    // The owning process (_NET_WM_PID); 0 when the window does not say.
    qint64 pid = 0;
    // WM_CLASS: the instance and the class names ("chromium", "Chromium").
    QString instanceName;
    QString className;
    QString title;
    // A normal top-level window (type normal, or no type and not transient): what shows in a task bar.
    bool normal = false;
    // The client area in root (screen) coordinates.
    QRect geometry;
    // _NET_WM_WINDOW_OPACITY as 0–1; none when the window does not set it (fully opaque).
    std::optional<double> opacity;
    // Mapped and viewable: false for a minimised (unmapped) window.
    bool viewable = true;
    bool operator==(const DesktopWindow&) const = default;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // Every managed top-level window, bottom of the stack first.
    [[nodiscard]] virtual std::vector<DesktopWindow> list() = 0;
    // The window in front, or none.
    [[nodiscard]] virtual std::optional<uint32_t> active() = 0;
};

class X11DesktopWindows final : public DesktopWindows {
public:
    // `session` is not owned; nullptr lists nothing.
    explicit X11DesktopWindows(X11Session* session);
    // Over a session of its own (a worker thread's), opened on the calling thread; lists nothing without X.
    [[nodiscard]] static std::unique_ptr<X11DesktopWindows> ownSession();
    ~X11DesktopWindows() override;
    [[nodiscard]] std::vector<DesktopWindow> list() override;
    [[nodiscard]] std::optional<uint32_t> active() override;

private:
    std::unique_ptr<X11Session> m_own;
    X11Session* m_session;
};
