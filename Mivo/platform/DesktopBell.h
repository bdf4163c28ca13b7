#pragma once
// The desktop's alert sound: the short "something was refused" sound of the user's sound theme.
//
// Thread rule: `ring` is called on the main thread; CanberraBell plays on a thread of its own, so a slow or
// missing sound server never holds the caller.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DesktopBell {
public:
    virtual ~DesktopBell() = default;
    // Plays the alert sound once; returns at once. Failing to play is not the caller's concern (it is logged).
    virtual void ring() = 0;

    // The desktop's own (CanberraBell).
    static std::unique_ptr<DesktopBell> system();
};

// Through libcanberra and the sound server (PulseAudio or PipeWire's pulse server, on X11 and Wayland alike):
// the theme's "bell" sound, else its "dialog-warning". Rings asked while one is still being played are merged
// into one. When no sound can be played (no sound server, no sound theme) that is logged once, never again.
class CanberraBell final : public DesktopBell {
public:
    CanberraBell();
    ~CanberraBell() override;
    void ring() override;

    // How the last play ended, for tests: waits (at most `timeoutMs`) until no ring is pending.
    enum class Outcome { none, played, unavailable };
    Outcome waitForOutcome(int timeoutMs);

private:
    void run();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_pending = false;
    bool m_busy = false;
    bool m_stopping = false;
    Outcome m_outcome = Outcome::none;
    const std::string m_appName; // read by the playing thread
    std::thread m_thread;
};
