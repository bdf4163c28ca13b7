#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class X11Session;

// Where a session's registered shortcuts fire.
enum class ShortcutReach {
    // Whichever application is in front (X11 grabs on an X11 desktop; shortcuts the desktop's portal bound).
    everywhere,
    // Only while an X11 window has the focus: X11 grabs under XWayland on a Wayland desktop that offers no
    // global shortcuts, so a native Wayland window in front (most call clients, the browser) never sees them.
    x11WindowsOnly,
    // The desktop's portal has been asked and has not answered yet (its dialog may be open).
    waitingForDesktop,
    // The desktop's portal answered without binding them (the user cancelled its dialog, or it failed).
    refusedByDesktop,
    // Nothing can register them here (a Wayland session without XWayland and without the portal; no display).
    nowhere,
};

// System-wide key grabs: a key and modifiers that reach this application whichever window is in front.
// Keys and modifiers are given as stored (the original platform's key codes, modifier bits 1 command, 2 option,
// 4 control, 8 shift); the implementation translates them.
//
// Thread rule: main thread only; `onPressed` runs on the main thread.
class GlobalKeyGrabber {
public:
    struct Result {
        bool ok = false;
        // Why a grab failed, for the log: "X error 10" when another client holds the key, "no X11 key for ..."
        // for a code the key table lacks, or the reason shortcuts are unavailable altogether.
        QString reason;
        // The X protocol error code (10 = BadAccess: another client holds the combination); 0 otherwise.
        int errorCode = 0;
    };

    virtual ~GlobalKeyGrabber() = default;
    // Grabs the combination under `id`, replacing nothing: callers release an id before grabbing it again.
    // `description` names the command for a desktop that lists the shortcuts it binds (the portal's dialog).
    virtual Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description = {}) = 0;
    virtual void release(uint32_t id) = 0;
    // Whether grabs can work at all (an X11 display is there).
    [[nodiscard]] virtual bool available() const = 0;
    [[nodiscard]] virtual QString unavailableReason() const = 0;
    // Where the grabbed shortcuts fire; it may change later for a grabber that waits for the desktop's answer
    // (then `onReachChanged` runs).
    [[nodiscard]] virtual ShortcutReach reach() const { return available() ? ShortcutReach::everywhere : ShortcutReach::nowhere; }

    // The keys the desktop says a grabbed shortcut has ("trigger_description" of the GlobalShortcuts portal),
    // which may differ from those asked for; empty where it has said nothing (X11 grabs hold the keys asked for).
    [[nodiscard]] virtual QString desktopTrigger(uint32_t id) const
    {
        (void)id;
        return {};
    }

    // The grabber of this desktop: the GlobalShortcuts portal (at `portalService`) on a Wayland session whose
    // desktop offers it, else X11 grabs on `session` (not owned; nullptr without an X server), which under
    // XWayland reach X11 windows only. On a Wayland session the portal is asked without waiting (a bus that
    // starts it takes seconds): until it answers, grabs are kept and `reach()` is waitingForDesktop; then they
    // are made on the grabber chosen and `onReachChanged` runs. Logs which one it chose and what that means.
    [[nodiscard]] static std::unique_ptr<GlobalKeyGrabber> forThisDesktop(X11Session* session, const QString& portalService);

    // Called once with the id of a pressed grab: a held key acts once, its auto-repeat presses are swallowed,
    // and releases are not reported.
    std::function<void(uint32_t id)> onPressed;
    // Called on the main thread when `reach()` or a `desktopTrigger` changed.
    std::function<void()> onReachChanged;
    // Called on the main thread for a grab that was accepted while the desktop's answer was awaited and then
    // refused by the grabber chosen (under XWayland another X11 client holds the keys): `id` is not grabbed.
    // Runs before the `onReachChanged` of that answer.
    std::function<void(uint32_t id, const Result& result)> onRefused;
};

// Grabs on the X11 root window. Each combination is grabbed four times, with and without Lock (Caps Lock) and
// NumLock, so the shortcut works whatever those locks are set to. A grab holds key codes, so when the keyboard
// layout changes (the server's MappingNotify) every grab is made again on the keys that now carry its symbol. A grab refused by the server (BadAccess:
// another client holds the combination) fails as a whole; its partial grabs are released.
//
// Auto-repeat: while a grabbed key is held the server repeats it, either as bare presses (detectable repeat) or
// as release-press pairs carrying one time stamp. Both are recognised here, so a held shortcut fires once; a press
// long after the last one of its grab counts as new even when its release was lost (another grab took the
// keyboard in between).
class X11KeyGrabber final : public GlobalKeyGrabber {
public:
    // `session` is not owned and must outlive the grabber; nullptr makes an unavailable grabber.
    // `underWayland`: the X server is XWayland on a Wayland desktop, so the grabs reach X11 windows only.
    explicit X11KeyGrabber(X11Session* session, bool underWayland = false);
    ~X11KeyGrabber() override;
    Result grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description = {}) override;
    void release(uint32_t id) override;
    [[nodiscard]] bool available() const override { return m_session != nullptr; }
    [[nodiscard]] QString unavailableReason() const override;
    [[nodiscard]] ShortcutReach reach() const override;

private:
    struct Grab {
        std::set<uint8_t> keycodes;
        uint16_t modifiers = 0;
        // As asked for, to grab it again on another keyboard layout.
        uint32_t macKeyCode = 0;
        uint32_t modifierBits = 0;
        uint16_t numLock = 0; // the NumLock bit when it was grabbed
    };
    bool handle(const void* event);
    // The keyboard layout changed: every grab is released and made again on the keys that now carry its symbol.
    void grabAgain();
    // Whether a press of `id` at server time `time` is the repeat of a held key; records the press.
    bool isRepeat(uint32_t id, uint32_t time);

    struct Held {
        bool down = false;
        uint32_t lastPress = 0;   // server time of the last press, repeats included
        uint32_t releasedAt = 0;  // server time of the last release; 0 = none yet
    };
    X11Session* m_session;
    bool m_underWayland = false;
    std::map<uint32_t, Held> m_held;
    int m_filter = 0;
    std::map<uint32_t, Grab> m_grabs;
};
