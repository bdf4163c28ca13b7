#pragma once
// The login item: the one writer of the application's XDG autostart entry (the settings switch and the all-set
// card both go through it) and its reading.
//
// Thread rule: main thread only.

namespace LoginItem {

// Whether the application opens at login now.
[[nodiscard]] bool enabled();
// Writes (on) or removes (off) the entry; false, with a log line, when the desktop's folder refused it (the
// caller says so).
bool set(bool on);

} // namespace LoginItem
