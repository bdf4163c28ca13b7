#pragma once
#include "services/FocusKeeper.h"
#include "core/HotKeyCenter.h"
#include "services/Paster.h"
#include "platform/DesktopBell.h"

#include <memory>

class ActiveWindows;
class Clipboard;
class KeyPoster;
class X11Session;

// The desktop services the application model owns, built on one window-system session: the global shortcuts,
// pasting into the front application, focus return, the clipboard that copying uses, and the alert sound. Members are declared
// in dependency order so they are destroyed in reverse.
//
// Thread rule: main thread only.
struct DesktopServices {
    // On the process's X11 session (or, without one, pieces that report themselves unavailable: shortcuts
    // refuse with "shortcuts unavailable", pasting answers needsAccessibility, the clipboard is Qt's own or
    // one held in memory).
    static std::unique_ptr<DesktopServices> system();

    X11Session* session = nullptr; // not owned; nullptr without X11
    std::unique_ptr<KeyPoster> keys;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ActiveWindows> windows;
    std::unique_ptr<HotKeyCenter> hotKeys;
    std::unique_ptr<Paster> paster;
    std::unique_ptr<FocusKeeper> focusKeeper;
    std::unique_ptr<DesktopBell> bell;
};
