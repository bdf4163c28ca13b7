#pragma once
// What kind of desktop session this process runs in. A Wayland session stays one when Mivo itself talks to
// XWayland (DISPLAY set beside WAYLAND_DISPLAY): X11 then sees only the X11 windows, so grabs of the screen and of
// keys do not reach the Wayland windows, and the desktop's portals are the way to them.
//
// Thread rule: any thread (reads the environment only).
#include <QtCore/qnamespace.h>

namespace DesktopSession {

// True when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland".
[[nodiscard]] bool isWayland();

// The flags for a panel that must sit exactly where it asks and never take the keyboard focus. Under XWayland the
// compositor manages X11 windows as it likes: it may centre a floating window wherever it asked to be and give it
// the focus when it maps, whatever its hints say. On a Wayland session such a panel is therefore kept outside the
// window manager (override-redirect): placed where asked, above the managed windows, the focus left where it was,
// clicks still reaching it. On X11 the flags are returned unchanged. Not for windows that must take the keyboard.
[[nodiscard]] Qt::WindowFlags placedPanelFlags(Qt::WindowFlags flags);

} // namespace DesktopSession
