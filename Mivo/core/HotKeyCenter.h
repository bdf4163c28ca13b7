#pragma once
#include "base/KeyCombo.h"
#include "platform/GlobalKeyGrabber.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct Settings;

// The registrar of the global shortcuts: registers combinations with the window system (X11 key grabs on the
// root window, or the desktop's GlobalShortcuts portal on a Wayland desktop that offers it) and runs the handler of a pressed shortcut on the main thread.
//
// Thread rule: every member is called on the main thread. The handler table (`HotKeyStore`) is guarded by its
// own lock because the grabber's event callback reaches it.
class HotKeyCenter {
public:
    // The eleven shortcut commands; the raw value is also the registration id.
    enum class ID : uint32_t {
        newMeeting = 1,
        findTime,
        record,
        teleprompter,
        island,
        openMeeting,
        nextPrompt,
        previousPrompt,
        whiteboard,
        screenshot,
        prompterPlay,
    };
    static constexpr std::array<ID, 11> allIDs{ID::newMeeting, ID::findTime,     ID::record,         ID::teleprompter,
                                               ID::island,     ID::openMeeting,  ID::nextPrompt,     ID::previousPrompt,
                                               ID::whiteboard, ID::screenshot,   ID::prompterPlay};
    // The command of a raw value 1 to 11; none otherwise.
    static std::optional<ID> idFromRaw(uint32_t raw)
    {
        if (raw < 1 || raw > 11)
            return std::nullopt;
        return static_cast<ID>(raw);
    }

    // The handlers of the registered shortcuts, reachable from the grabber's callback.
    class HotKeyStore {
    public:
        void set(uint32_t id, std::function<void()> handler);
        void remove(uint32_t id);
        void clear();
        // Runs the handler of `id`, if any. The lock is released before the handler runs, so a handler may
        // register or unregister shortcuts.
        void fire(uint32_t id);

    private:
        std::mutex m_lock;
        std::map<uint32_t, std::function<void()>> m_handlers;
    };

    // `grabber` is not owned and must outlive the registrar; nullptr uses this desktop's grabber (owned): the
    // portal's on a Wayland desktop that offers it, else X11 grabs on the process's X11 session, unavailable
    // without an X server.
    explicit HotKeyCenter(GlobalKeyGrabber* grabber = nullptr);
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // Registers one shortcut, replacing an earlier registration of the same id; true when the window system
    // accepted it. A refusal logs "hotkey <combo> FAILED to register (<reason>)" and leaves the id unregistered.
    // The handler runs on the main queue after the key event was handled, never inside it.
    bool registerShortcut(const KeyCombo& combo, ID id, std::function<void()> handler);
    void unregister(ID id);
    void unregisterAll();

    // Whether shortcuts can work in this session at all (an X11 display is there; Wayland without XWayland
    // has none).
    [[nodiscard]] bool isAvailable() const;
    // Where the registered shortcuts fire (any application in front, X11 windows only, ...); `onReachChanged`
    // runs on the main thread when the desktop's late answer changes it.
    [[nodiscard]] ShortcutReach reach() const;
    // The keys the desktop says `id` has where they differ from those registered (GlobalKeyGrabber::desktopTrigger);
    // `onReachChanged` runs when they change too.
    [[nodiscard]] QString desktopTrigger(ID id) const;
    std::function<void()> onReachChanged;
    // Runs on the main thread for a shortcut `registerShortcut` accepted while the desktop's answer was awaited
    // and the desktop's grabber then refused: it is logged as a refusal at registration is, and is no longer
    // registered.
    std::function<void(ID id)> onRefused;
    [[nodiscard]] std::optional<KeyCombo> registered(ID id) const;

    // Registers each shortcut in order; answers the ids the window system refused (the others stay active).
    struct Shortcut {
        KeyCombo combo;
        ID id;
        std::function<void()> handler;
    };
    std::set<ID> registerEach(const std::vector<Shortcut>& shortcuts);
    // The eleven combinations of a settings record, in the order of allIDs.
    static std::array<KeyCombo, 11> combos(const Settings& settings);

    // The status-line text for n refused shortcuts: "1 shortcut is taken by another app — see Settings",
    // "2 shortcuts are taken by another app — see Settings".
    static QString takenMessage(std::size_t count);

    // The command's name as the settings and messages write it ("Record", "Next Prompt").
    static QString title(ID id);
    // The first combination given to two commands, in the order of allIDs: the command that keeps it and the
    // later one that cannot have it. The window system would accept both and only one would ever run.
    struct Duplicate {
        ID keeps;
        ID refused;
    };
    static std::optional<Duplicate> firstDuplicate(const std::vector<KeyCombo>& combos);
    // "Alt+R is already the shortcut for Record — choose another for Teleprompter"
    static QString duplicateMessage(const std::vector<KeyCombo>& combos, const Duplicate& duplicate);

private:
    void refusedLater(uint32_t raw, const GlobalKeyGrabber::Result& result);

    std::unique_ptr<GlobalKeyGrabber> m_ownGrabber;
    GlobalKeyGrabber* m_grabber;
    std::map<uint32_t, KeyCombo> m_refs; // main thread only
    HotKeyStore m_store;
};
