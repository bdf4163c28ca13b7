#pragma once
// Whether an application may keep its own windows out of other programs' screen captures, recordings and shares.
// Neither Linux desktop offers it: under X11 any client may read the root window's pixels (and a recorder does),
// and under Wayland the desktop portal's screen cast hands over the compositor's output with every window on it;
// neither has a request by which a client marks a window as not to be captured. So the island, its flights and the
// tour's windows always show in a capture here, and the settings that would hide them say so instead.
//
// Thread rule: any thread (a fact of the desktop).
namespace WindowSharing {
[[nodiscard]] constexpr bool canHideFromCaptures() { return false; }
} // namespace WindowSharing
