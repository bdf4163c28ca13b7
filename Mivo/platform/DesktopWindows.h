#pragma once
// The desktop's top-level windows with their owners and kinds, and the one in front, through the window
// manager's EWMH properties (the X server's own top-level list when no window manager publishes one).
// Thread rule: main thread only (the process's one X11Session).
#include <QRect>
#include <QString>
#include <cstdint>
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
    QRect geometry;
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
    [[nodiscard]] std::vector<DesktopWindow> list() override;
    [[nodiscard]] std::optional<uint32_t> active() override;

private:
    X11Session* m_session;
};
