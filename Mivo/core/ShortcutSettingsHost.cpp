#include "core/ShortcutSettingsHost.h"

#include "core/Services.h"
#include "core/ShortcutCommands.h"

std::set<uint32_t> ShortcutSettingsHost::failedShortcuts() const
{
    std::set<uint32_t> codes;
    for (HotKeyCenter::ID id : m_commands.failedShortcuts())
        codes.insert(static_cast<uint32_t>(id));
    return codes;
}

ShortcutReach ShortcutSettingsHost::shortcutReach() const { return m_hotKeys.reach(); }

QString ShortcutSettingsHost::desktopTrigger(uint32_t command) const
{
    return m_hotKeys.desktopTrigger(static_cast<HotKeyCenter::ID>(command));
}

void ShortcutSettingsHost::releaseShortcuts() { m_hotKeys.unregisterAll(); }

void ShortcutSettingsHost::registerShortcuts() { m_commands.registerHotKeys(); }
