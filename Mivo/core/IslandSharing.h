#pragma once
// Whether the island's windows may show in other programs' screen captures and recordings: only when the user
// allowed it for demos ("islandVisibleInCapture"). The rule decides what the window coordinator is told on each
// change; this desktop cannot keep a window out of another program's capture (platform/WindowSharing.h), so it is
// never a promise that a capture leaves the island out, and the settings page says so.
//
// Thread rule: any thread (plain values).
#include "preferences/Settings.h"

namespace IslandSharing {
[[nodiscard]] inline bool capturable(const Settings& settings) { return settings.islandVisibleInCapture; }
} // namespace IslandSharing
