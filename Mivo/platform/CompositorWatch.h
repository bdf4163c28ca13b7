#pragma once
#include <QObject>
#include <QString>
#include <memory>

class X11Session;

// Whether a compositing manager runs on the display, so that a window's transparent pixels show what lies
// beneath it. Without one an X server draws them black, and a window with rounded corners must fill its whole
// rectangle instead.
//
// Thread rule: main thread only; `changed` is emitted on the main thread.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CompositorWatch() override = default;
    [[nodiscard]] virtual bool compositing() const = 0;

    // The X11 watch on the process's shared session, or one that always answers true where no X server is
    // reachable (Wayland composites every window; offscreen pictures keep their transparency).
    static std::unique_ptr<CompositorWatch> standard(QObject* parent = nullptr);

signals:
    void changed(bool compositing);
};

// On X11 a compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs (the window-manager
// specification's rule); the owner's changes arrive as XFixes selection events, so a manager started or ended
// later is followed. Without XFixes the first reading stays.
class X11CompositorWatch final : public CompositorWatch {
    Q_OBJECT
public:
    // `session` is not owned and must outlive the watch; nullptr answers true and never changes.
    explicit X11CompositorWatch(X11Session* session, QObject* parent = nullptr);
    ~X11CompositorWatch() override;
    [[nodiscard]] bool compositing() const override { return m_compositing; }

private:
    void set(bool compositing);

    X11Session* m_session;
    int m_filter = 0;
    bool m_compositing = true;
};
