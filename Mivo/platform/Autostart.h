#pragma once
// Opening the application at login, the freedesktop way: a copy of its desktop entry in
// "<config home>/autostart/<id>.desktop" ($XDG_CONFIG_HOME, else ~/.config). The desktop starts every entry
// there at login unless the entry is hidden or switched off ("Hidden=true", "X-GNOME-Autostart-enabled=false").
//
// Thread rule: any thread (files only).
#include "platform/DesktopEntry.h"

#include <QString>

namespace Autostart {

[[nodiscard]] QString path(const QString& id);
// Whether the entry is there and not switched off.
[[nodiscard]] bool enabled(const QString& id);
// Writes the entry (on) or removes it (off); false, with a log line, when the folder or file cannot be written
// or the file cannot be removed.
bool setEnabled(const DesktopEntry::Entry& entry, bool on);

} // namespace Autostart
