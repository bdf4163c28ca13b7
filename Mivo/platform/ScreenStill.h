#pragma once
#include <QImage>
#include <QRect>

class X11Session;

// One still picture of a part of the desktop, as it shows now. On X11 it is read from the root window (the
// composited screen when a compositing manager runs), in root pixels; the caller hides its own raised windows
// first, since X11 cannot leave one client's windows out of a grab.
//
// Thread rule: the thread of the session (the process's shared one lives on the main thread).
class ScreenStill {
public:
    virtual ~ScreenStill() = default;
    // The desktop's pixels inside `rect` (root coordinates); null when they cannot be read.
    [[nodiscard]] virtual QImage grab(const QRect& rect) = 0;
};

class X11ScreenStill final : public ScreenStill {
public:
    // `session` is not owned; nullptr reads nothing.
    explicit X11ScreenStill(X11Session* session) : m_session(session) {}
    [[nodiscard]] QImage grab(const QRect& rect) override;

private:
    X11Session* m_session;
};
