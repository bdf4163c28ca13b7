/*
 * Sends notifications and a liveness query to the bus service as asynchronous calls, and relays
 * the service's signals as the base class's own. The constructor makes the signal subscriptions;
 * each later call takes the session bus again and answers through `done`. Without a bus `done`
 * runs before the call returns, otherwise later from the event loop, so callers must cope with
 * both orders.
 */
#include "platform/DesktopNotifications.h"

#include "base/AppVariant.h"
#include "base/LogCategories.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DBusNotifications::DBusNotifications(QObject* parent, QString service)
    : DesktopNotifications(parent), m_service(std::move(service))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcNotify).noquote() << QStringLiteral("no session bus — notifications are off");
        return;
    }
    // These string-based connections are checked at run time only: the slot's argument types must
    // match the signal's D-Bus signature (uint32 and string here, two uint32 below), or the signal
    // does not arrive.
    bus.connect(m_service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(m_service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    auto* owner = new QDBusServiceWatcher(m_service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString& before, const QString&) {
        // The first owner appearing voids nothing; a restart or a replacement does.
        if (!before.isEmpty())
            emit serverChanged();
    });
}

void DBusNotifications::notify(const Request& request, std::function<void(const Posted&)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(Posted{std::nullopt, QStringLiteral("No session bus.")});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The same identifier names the desktop file (DesktopEntry's `id`), which is how the server
    // finds the application's name and icon.
    hints.insert(QStringLiteral("desktop-entry"), AppVariant::bundleIdentifier());
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // The order and exact types form the Notify signature: application name, id to replace (0
    // makes a new notification), icon, summary, body, actions as key and label pairs, hints, and
    // the timeout (-1 leaves it to the server). A plain 0 would go out as a signed integer and not
    // match.
    call << AppVariant::name() << uint(0) << QString() << request.title << request.body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
    // The watcher is a child of this object: destroying the object drops a pending answer, and
    // `done` then does not run.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        // A reply whose type is not a single uint also becomes an error here, so `value()` is read
        // only from a valid id.
        QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            done(Posted{std::nullopt, reply.error().message()});
        else
            done(Posted{reply.value(), {}});
    });
}

void DBusNotifications::queryAvailable(std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, path, interface, QStringLiteral("GetServerInformation"));
    // The limit of 3000 ms makes a hanging service count as unavailable. Any reply that is not an
    // error counts as available; its content is not read.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        const bool ok = !w->isError();
        if (!ok)
            qCInfo(lcNotify).noquote() << QStringLiteral("the notification service did not answer (%1)").arg(w->error().message());
        w->deleteLater();
        done(ok);
    });
}

void DBusNotifications::onActionInvoked(uint id, const QString& action) { emit actionInvoked(id, action); }
void DBusNotifications::onClosed(uint id, uint reason) { emit closed(id, reason); }
