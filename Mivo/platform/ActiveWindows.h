#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class X11Session;

// The desktop's front (active) window and its owner, through the window manager's EWMH properties.
//
// Thread rule: main thread only; listeners run on the main thread.
class ActiveWindows {
public:
    struct Window {
        uint32_t id = 0;
        // The owning process (_NET_WM_PID); 0 when the window does not say.
        qint64 pid = 0;
        QString name;
        bool operator==(const Window&) const = default;
    };

    virtual ~ActiveWindows() = default;
    // The window in front now; nothing without a window manager that publishes it.
    [[nodiscard]] virtual std::optional<Window> front() const = 0;
    // The window with this id when it still exists.
    [[nodiscard]] virtual std::optional<Window> lookup(uint32_t id) const = 0;
    // Asks the window manager to bring the window to the front; false when the request could not be sent.
    virtual bool activate(uint32_t id) = 0;
    // Whether the window with this id is the one in front, as the window manager publishes it; none where nothing
    // publishes the front window (no window manager). Under XWayland the compositor publishes no X11 window while
    // a Wayland window is in front, even when the X server's own focus is on one of ours.
    [[nodiscard]] virtual std::optional<bool> isFront(uint32_t id) const
    {
        (void)id;
        return std::nullopt;
    }

    // Listeners are told each time the front window changes.
    using Listener = std::function<void(const std::optional<Window>&)>;
    int addListener(Listener listener)
    {
        const int token = m_next++;
        m_listeners[token] = std::move(listener);
        return token;
    }
    void removeListener(int token) { m_listeners.erase(token); }

protected:
    void notify(const std::optional<Window>& front)
    {
        auto copy = m_listeners; // a listener may remove itself
        for (auto& [token, listener] : copy) {
            if (m_listeners.count(token))
                listener(front);
        }
    }

private:
    std::map<int, Listener> m_listeners;
    int m_next = 1;
};

class X11ActiveWindows final : public ActiveWindows {
public:
    // `session` is not owned; nullptr gives no front window ever.
    explicit X11ActiveWindows(X11Session* session);
    ~X11ActiveWindows() override;
    [[nodiscard]] std::optional<bool> isFront(uint32_t id) const override;
    [[nodiscard]] std::optional<Window> front() const override;
    [[nodiscard]] std::optional<Window> lookup(uint32_t id) const override;
    bool activate(uint32_t id) override;

private:
    X11Session* m_session;
    int m_filter = 0;
};
