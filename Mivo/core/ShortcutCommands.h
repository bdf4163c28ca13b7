#pragma once
#include "core/HotKeyCenter.h"
#include "core/Services.h"
#include "services/CalendarServicing.h"
#include "services/CaptureServicing.h"
#include "services/LibraryServicing.h"
#include "services/MediaServicing.h"
#include "services/PermissionsWatching.h"
#include "preferences/Settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>

class IslandState;
class StatusLine;

// The global shortcuts and the commands they, the menus and the window's buttons run: recording, the island and
// its teleprompter, the current meeting, the whiteboard and screenshots. It registers the shortcuts with the
// hot-key centre, keeps which of them failed, and drives the services and the island; what it needs of the
// application model comes in through its inputs. The application model makes it, wires it and re-registers the
// shortcuts when the settings or the stand-down change.
//
// Basic usage (AppModel.cpp):
//
//     ShortcutCommands commands({.hotKeys = hotKeys, ..., .openWorkspace = [&](Meeting* m) { ... }});
//     commands.registerHotKeys();       // at start and after every change of the combinations
//     commands.toggleRecording();       // from a menu
//
// Thread rule: main thread only. The services and the hot-key centre call back on the main thread.
class ShortcutCommands : public QObject {
    Q_OBJECT
public:
    // What the commands read and drive. The references must outlive the object.
    struct Inputs {
        HotKeyRegistering& hotKeys;
        CaptureServicing& capture;
        CalendarServicing& calendar;
        LibraryServicing& store;
        MediaServicing& media;
        WindowCoordinating& windows;
        PermissionsWatching& permissions;
        IslandState& island;
        StatusLine& status;
        // The combinations and the prompter's pace are read at each use.
        const Settings& settings;
        // While the public app has the shortcuts, none is registered.
        std::function<bool()> standingDown;
        // Whether a call or a take is on (screenshots are taken only then).
        std::function<bool()> captureAvailable;
        std::function<Meeting*()> currentMeeting;
        std::function<Meeting*()> detectedMeeting;
        // The key of the workspace open last, when one was remembered.
        std::function<std::optional<QString>()> lastWorkspace;
        // Opens the meeting's workspace on its overview.
        std::function<void(Meeting*)> openWorkspace;
        // The model's take start with no meeting chosen, and its stop.
        std::function<void()> startRecording;
        std::function<void()> stopRecording;
        // Starts drawing over the file opened from the island when it is in front; false when there is none.
        std::function<bool()> drawOverFileInFront;
    };

    explicit ShortcutCommands(Inputs inputs, QObject* parent = nullptr);
    ~ShortcutCommands() override;

    // The shortcuts that could not be registered (taken by another app or given to an earlier command).
    [[nodiscard]] const std::set<HotKeyCenter::ID>& failedShortcuts() const { return m_failedShortcuts; }
    // Registers every shortcut from the settings (or none while standing down) and reports what failed; a shortcut
    // the desktop refuses after its late answer is reported as failed then, as one refused at once is.
    void registerHotKeys();

    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void toggleTeleprompter();
    Q_INVOKABLE void toggleIslandExpanded();
    Q_INVOKABLE void openCurrentMeeting();
    Q_INVOKABLE void scrollScript(int step);
    Q_INVOKABLE void toggleWhiteboard();
    Q_INVOKABLE void takeScreenshot();
    Q_INVOKABLE void togglePrompterRoll();

signals:
    void failedShortcutsChanged();

private:
    void runShortcut(HotKeyCenter::ID id);
    Meeting* meetingForIsland();
    // With no island up: arms it for the meeting it would show, or opens the current meeting when there is none.
    // Returns the armed meeting, or null.
    Meeting* armIslandOrOpenCurrent();
    // The remembered workspace's meeting from the library, or null.
    Meeting* lastWorkspaceMeeting();

    // The desktop refused `id` after accepting it while its answer was awaited.
    void refusedLater(HotKeyCenter::ID id);

    Inputs m_in;
    std::set<HotKeyCenter::ID> m_failedShortcuts;
    // How many of the failed shortcuts the window system refused (the others were given to an earlier command).
    std::size_t m_taken = 0;
    bool m_takingScreenshot = false;
};
