#pragma once
// Test double of the front window: windows are listed by hand and `bringToFront` plays the window manager.
//
// Thread rule: main thread only; listeners run on the main thread.
#include "platform/ActiveWindows.h"

#include <map>

class FakeActiveWindows final : public ActiveWindows {
public:
    [[nodiscard]] std::optional<Window> front() const override;
    [[nodiscard]] std::optional<Window> lookup(uint32_t id) const override;
    bool activate(uint32_t id) override;
    [[nodiscard]] std::optional<bool> isFront(uint32_t id) const override
    {
        return publishes ? std::optional<bool>(m_front == id) : std::nullopt;
    }

    void add(const Window& window) { m_windows[window.id] = window; }
    void close(uint32_t id) { m_windows.erase(id); }
    void bringToFront(uint32_t id);
    int activations = 0;
    // A window manager that keeps its front window whatever it is asked (as sway does behind a full-screen one).
    bool refuses = false;
    // Whether the window manager publishes its front window at all.
    bool publishes = true;

private:
    std::map<uint32_t, Window> m_windows;
    std::optional<uint32_t> m_front;
};
