/*
 * Reads the environment afresh on each call to recognise a Wayland session, and adds the
 * window-manager bypass flag only there.
 */
#include "platform/DesktopSession.h"

#include <QByteArray>
#include <QtGlobal>

bool DesktopSession::isWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE").compare(QByteArrayLiteral("wayland"), Qt::CaseInsensitive) == 0;
}

Qt::WindowFlags DesktopSession::placedPanelFlags(Qt::WindowFlags flags)
{
    return isWayland() ? flags | Qt::X11BypassWindowManagerHint : flags;
}
