#include "core/DesktopServices.h"

#include "platform/ActiveWindows.h"
#include "platform/Clipboard.h"
#include "platform/KeyPoster.h"
#include "platform/X11Session.h"

std::unique_ptr<DesktopServices> DesktopServices::system()
{
    auto s = std::make_unique<DesktopServices>();
    s->session = X11Session::shared();
    s->keys = std::make_unique<X11KeyPoster>(s->session);
    s->clipboard = Clipboard::system(s->session);
    s->windows = std::make_unique<X11ActiveWindows>(s->session);
    s->hotKeys = std::make_unique<HotKeyCenter>();
    s->paster = std::make_unique<Paster>(*s->keys, *s->clipboard, s->windows.get());
    s->focusKeeper = std::make_unique<FocusKeeper>(*s->windows);
    s->bell = DesktopBell::system();
    return s;
}
