#pragma once
// The interfaces of the application layer's own services: the window coordinator, the hot-key registration and
// the crash and freeze reporting. The services below the features declare theirs beside them in services/
// (CaptureServicing.h, CalendarServicing.h, ...). Previews and tests that leave a service out stand in for it
// through ServicesNotBuilt.h.
//
// Thread rule for every interface here: main thread only; every callback runs on the main thread.
#include "core/HotKeyCenter.h"
#include "base/KeyCombo.h"
#include "files/ViewerState.h"
#include "tour/TourWindows.h"

#include <QString>
#include <functional>
#include <optional>

// --- Windows, shortcuts, diagnostics ------------------------------------------------------------------------

// The application's windows beyond the main one: the island, the viewer, and the whiteboard's and the tour's
// windows, whose interfaces (whiteboard/WhiteboardWindows.h, tour/TourWindows.h, the viewer's in
// files/ViewerState.h) this one is, so the features below the application are handed it as theirs.
class WindowCoordinating : public TourWindows, public ViewerWindows {
public:
    virtual void showMain() = 0;
    virtual void hideIsland() {}
    // Whether the island's window exists and shows.
    [[nodiscard]] virtual bool islandVisible() const { return false; }
    // Applies whether the island may show in screen captures; false when no island panel exists.
    virtual bool applyIslandCapturable(bool capturable) = 0;
    // A screenshot of `screen`: the screen under this application's windows, or `takePicture` (the running take's
    // newest picture) on a desktop that shows its windows to no other still.
    virtual void takeScreenshot(const QRectF& screen, std::function<void(const QImage&)> done, const QImage& takePicture)
    {
        (void)takePicture;
        captureScreen(screen, std::move(done));
    }
    // Runs `then` once the main window has put its next frame on the screen; at once when no main window shows.
    virtual void afterMainFrame(std::function<void()> then) { then(); }
};

class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;
    // Replaces an earlier registration of `id`; answers whether the window system accepted the combination.
    virtual bool registerHotKey(const KeyCombo& combo, HotKeyCenter::ID id, std::function<void()> handler) = 0;
    virtual void unregister(HotKeyCenter::ID id) = 0;
    virtual void unregisterAll() = 0;
    // Where the registered shortcuts fire on this desktop; `onReachChange` runs when a late answer of the
    // desktop changes it.
    [[nodiscard]] virtual ShortcutReach reach() const { return ShortcutReach::everywhere; }
    // The keys the desktop gave `id` where they differ from those registered; empty otherwise.
    [[nodiscard]] virtual QString desktopTrigger(HotKeyCenter::ID id) const
    {
        (void)id;
        return {};
    }
    std::function<void()> onReachChange;
    // Runs when the desktop's late answer refuses a shortcut that `registerHotKey` accepted while waiting for it.
    std::function<void(HotKeyCenter::ID id)> onRefused;
};

// Crash and freeze reporting (the freeze watch and the consent flow).
class DiagnosticsServicing {
public:
    virtual ~DiagnosticsServicing() = default;
    virtual void startCrashReports() = 0;
};

