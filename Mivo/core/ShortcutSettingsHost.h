#pragma once
// The settings page's part that only the application layer answers, over the shortcut commands: which global
// shortcuts another program holds, and every shortcut let go while a key cap records and registered again after.
//
// Thread rule: main thread only.
#include "settings/SettingsHost.h"

class HotKeyRegistering;
class ShortcutCommands;

class ShortcutSettingsHost final : public SettingsHost {
public:
    // Neither is owned; both outlive the host's use.
    ShortcutSettingsHost(ShortcutCommands& commands, HotKeyRegistering& hotKeys) : m_commands(commands), m_hotKeys(hotKeys) {}

    [[nodiscard]] std::set<uint32_t> failedShortcuts() const override;
    [[nodiscard]] ShortcutReach shortcutReach() const override;
    [[nodiscard]] QString desktopTrigger(uint32_t command) const override;
    void releaseShortcuts() override;
    void registerShortcuts() override;

private:
    ShortcutCommands& m_commands;
    HotKeyRegistering& m_hotKeys;
};
