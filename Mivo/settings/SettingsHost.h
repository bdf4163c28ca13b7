#pragma once
// What the settings page needs of the application layer above it, all of which lives there: the resolved
// appearance, the update service, the global shortcuts, the login item's one writer, a permission's request (with
// the application's own calendar and address-book requests), and the first run's and the setup tour's replays.
// The application model implements it and tells the page when what it answers changed (`SettingsPage::refresh`);
// tests give their own.
//
// Thread rule: main thread only.
#include <QString>
#include <cstdint>
#include <optional>
#include <set>

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // The look the windows show: the desktop's while the user follows the system, the chosen one otherwise.
    [[nodiscard]] virtual bool dark() const = 0;

    // The update service: none while there is none.
    struct UpdateFacts {
        bool canCheck = false;
        std::optional<QString> readyVersion;
    };
    [[nodiscard]] virtual std::optional<UpdateFacts> updates() const = 0;
    // Installs a waiting update, or checks now; nothing without an update service.
    virtual void checkForUpdates() = 0;

    // The commands whose shortcut another program holds, by their codes (1 "New meeting link" … 11).
    [[nodiscard]] virtual std::set<uint32_t> failedShortcuts() const = 0;
    // Every shortcut of the application let go, and registered again (refusals are marked and reported).
    virtual void releaseShortcuts() = 0;
    virtual void registerShortcuts() = 0;

    // Writes or removes the login item (the application's one writer); false when the desktop refused it.
    virtual bool setOpensAtLogin(bool on) = 0;
    // One permission by its raw name ("screenRecording"); an unknown name does nothing.
    virtual void grant(const QString& kind) = 0;
    // The first run is replayed from its first step (the step itself is stored by the page).
    virtual void replayOnboarding() = 0;
    // The setup tour again from its start card.
    virtual void replayTour() = 0;
};
