#include "core/PermissionWatch.h"

#include "base/AppVariant.h"
#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

PermissionWatch::PermissionWatch(std::unique_ptr<PermissionProbe> probe, UserDefaults& defaults, Permissions::Options options)
    : m_permissions(std::move(probe), defaults, std::move(options))
{
}

Permissions::Options PermissionWatch::standardOptions()
{
    Permissions::Options options;
    options.releaseInstance = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.unregisterService(AppVariant::bundleIdentifier());
    };
    options.reclaimInstance = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            bus.registerService(AppVariant::bundleIdentifier());
    };
    return options;
}

std::unique_ptr<PermissionWatch> PermissionWatch::standard()
{
    return std::make_unique<PermissionWatch>(std::make_unique<DesktopPermissionProbe>(), UserDefaults::standard(), standardOptions());
}
