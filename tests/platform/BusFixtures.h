#pragma once
// Small D-Bus servers for tests, each on its own connection to the private session bus of the test session:
// a notification service and a settings portal.
#include "support/SpinUntil.h"
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// Waits for D-Bus round trips.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) { return spinUntil(done, ms); }

inline bool hasSessionBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected(); }

// A bus name of this test process only: parallel test processes share one session bus.
inline QString testService(const char* role)
{
    return QStringLiteral("org.mivo.test.p%1.").arg(QCoreApplication::applicationPid()) + QString::fromLatin1(role);
}

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint replaces = 0;
    };
    QList<Received> received;
    uint next = 41;

public slots:
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        received.append({app, summary, body, actions, hints, replaces});
        return ++next;
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int reads = 0;
public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++reads;
        if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
        return QDBusVariant(QVariant::fromValue(QString()));
    }
signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

// One server connection under a name, registered with a service name and an object path; gone at scope end.
class BusServer {
public:
    BusServer(const QString& connectionName, const QString& service, const QString& path, QObject* object)
        : m_name(connectionName), m_service(service)
    {
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        ok = c.isConnected() && c.registerService(service) &&
             c.registerObject(path, object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    }
    ~BusServer()
    {
        QDBusConnection c(m_name);
        c.unregisterService(m_service);
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool ok = false;

private:
    QString m_name;
    QString m_service;
};
