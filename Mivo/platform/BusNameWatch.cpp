#include "platform/BusNameWatch.h"

#include "base/LogCategories.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

DBusNameWatch::DBusNameWatch(QObject* parent) : BusNameWatch(parent) {}
DBusNameWatch::~DBusNameWatch() = default;

void DBusNameWatch::watch(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcOwner).noquote() << QStringLiteral("no session bus — %1 is not watched").arg(name);
        return;
    }
    m_watcher = std::make_unique<QDBusServiceWatcher>(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_present = !newOwner.isEmpty();
                emit changed();
            });
    if (QDBusConnectionInterface* daemon = bus.interface()) {
        const QDBusReply<bool> registered = daemon->isServiceRegistered(name);
        if (registered.isValid())
            m_present = registered.value();
        else
            qCWarning(lcOwner).noquote() << QStringLiteral("could not ask the bus for %1 (%2)").arg(name, registered.error().message());
    }
}

bool DBusNameWatch::claim(const QString& name, QString* error) { return BusName::claim(name, error); }

namespace BusName {
bool claim(const QString& name, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus");
        return false;
    }
    const auto reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        if (error)
            *error = reply.error().message();
        return false;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (error)
            *error = QStringLiteral("the name is held by another process");
        return false;
    }
    return true;
}
} // namespace BusName
