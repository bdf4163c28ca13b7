#pragma once
// What kind of desktop session this process runs in. A Wayland session stays one when Mivo itself talks to
// XWayland (DISPLAY set beside WAYLAND_DISPLAY): X11 then sees only the X11 windows, so grabs of the screen and of
// keys do not reach the Wayland windows, and the desktop's portals are the way to them.
//
// Thread rule: any thread (reads the environment only).
namespace DesktopSession {

// True when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland".
[[nodiscard]] bool isWayland();

} // namespace DesktopSession
