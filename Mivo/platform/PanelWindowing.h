#pragma once
#include "platform/CompositorWatch.h"
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class X11Session;

// What a panel that floats over other applications (the island) needs of the window system beyond the toolkit:
// to be on every workspace as a tool window that skips the task bar, an input shape so that clicks outside its
// live area reach the windows beneath, a visible shape for when nothing composites the screen, whether a
// compositing manager runs, and a grab of Escape, Up and Down for the time the panel is open. Windows are named by
// their native id; rectangles are in window pixels.
//
// Thread rule: main thread only; the handlers run on the main thread.
class PanelWindowing {
public:
    enum class Key { escape, up, down };

    virtual ~PanelWindowing() = default;
    // Puts the shown window on every workspace and marks it a tool window kept above, off the task bar and pager.
    virtual void prepare(quintptr window) = 0;
    // Only `rect` takes pointer input; the rest of the window lets it through.
    virtual void setInputRegion(quintptr window, const QRect& rect) = 0;
    // Only `rect` of the window exists on screen; none: the whole window.
    virtual void setVisibleRegion(quintptr window, const std::optional<QRect>& rect) = 0;
    // Whether a compositing manager runs (round corners and transparency need one).
    [[nodiscard]] virtual bool compositing() const = 0;
    // Grabs the three keys; true when every grab was taken. While grabbed, `onKey` answers whether it used a key;
    // a key it did not use goes on to the focused application as if nothing had grabbed it. Nothing else of the
    // keyboard is read. Grabbing again while grabbed changes nothing.
    virtual bool grabKeys() = 0;
    virtual void releaseKeys() = 0;
    [[nodiscard]] virtual bool keysGrabbed() const = 0;

    std::function<bool(Key)> onKey;
    std::function<void(bool compositing)> onCompositingChanged;
};

// The X11 form over the process's own connection (X11Session): `_NET_WM_DESKTOP` set to all workspaces with the
// EWMH states above, sticky, skip-taskbar and skip-pager and the utility window type; the input and bounding
// shapes through XFixes regions; the compositor read from the owner of the `_NET_WM_CM_S<screen>` selection and
// followed through XFixes selection events; the keys as synchronous passive grabs on the root window (with and
// without Caps Lock and NumLock), each press either used or replayed to the focused window.
class X11PanelWindowing final : public PanelWindowing {
public:
    // `session` is not owned and must outlive this; nullptr makes a form that does nothing and reports no compositor.
    explicit X11PanelWindowing(X11Session* session);
    ~X11PanelWindowing() override;
    void prepare(quintptr window) override;
    void setInputRegion(quintptr window, const QRect& rect) override;
    void setVisibleRegion(quintptr window, const std::optional<QRect>& rect) override;
    [[nodiscard]] bool compositing() const override;
    bool grabKeys() override;
    void releaseKeys() override;
    [[nodiscard]] bool keysGrabbed() const override { return !m_grabbed.empty(); }

private:
    bool handle(const void* event);
    void setShape(quintptr window, int kind, const std::optional<QRect>& rect);

    X11Session* m_session;
    int m_filter = 0;
    bool m_xfixes = false;
    // The compositor, read and followed the way every other window of the app reads it.
    std::unique_ptr<X11CompositorWatch> m_compositor;
    // The grabbed key codes and the key each stands for.
    struct Grabbed {
        unsigned char keycode;
        Key key;
        bool operator<(const Grabbed& o) const { return keycode < o.keycode; }
    };
    std::set<Grabbed> m_grabbed;
};
