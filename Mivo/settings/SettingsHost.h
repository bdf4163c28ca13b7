#pragma once
// What the settings page needs of the application layer above it, all of which lives there: the global shortcuts
// (which another program holds; all of them let go while a key cap records). The application layer implements it
// and tells the page when what it answers changed (`SettingsPage::refresh`); tests give their own.
//
// Thread rule: main thread only.
#include "platform/GlobalKeyGrabber.h"

#include <cstdint>
#include <set>

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // The commands whose shortcut another program holds, by their codes (1 "New meeting link" … 11).
    [[nodiscard]] virtual std::set<uint32_t> failedShortcuts() const = 0;
    // Where the shortcuts fire on this desktop (any app in front, X11 windows only, nowhere, ...).
    [[nodiscard]] virtual ShortcutReach shortcutReach() const { return ShortcutReach::everywhere; }
    // The keys the desktop gave a command's shortcut where they differ from the ones set here (a desktop that
    // binds shortcuts itself may assign others); empty otherwise.
    [[nodiscard]] virtual QString desktopTrigger(uint32_t command) const
    {
        (void)command;
        return {};
    }
    // Every shortcut of the application let go, and registered again (refusals are marked and reported).
    virtual void releaseShortcuts() = 0;
    virtual void registerShortcuts() = 0;
};
