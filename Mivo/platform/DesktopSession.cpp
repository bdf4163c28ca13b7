#include "platform/DesktopSession.h"

#include <QByteArray>
#include <QtGlobal>

bool DesktopSession::isWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE").compare(QByteArrayLiteral("wayland"), Qt::CaseInsensitive) == 0;
}
