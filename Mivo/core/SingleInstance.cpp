#include "core/SingleInstance.h"

#include "base/LogCategories.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

// The standard application interface: launchers and a second Mivo both call Activate.
class SingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    SingleInstanceAdaptor(QObject* host, SingleInstance* owner) : QDBusAbstractAdaptor(host), m_owner(owner) {}

public slots:
    void Activate(const QVariantMap&) { activate(); }
    void Open(const QStringList&, const QVariantMap&) { activate(); }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) { activate(); }

private:
    void activate()
    {
        qCInfo(lcApp).noquote() << QStringLiteral("another launch handed over; showing the main window");
        if (m_owner->onActivate)
            m_owner->onActivate();
    }
    SingleInstance* m_owner;
};

SingleInstance::SingleInstance(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

SingleInstance::~SingleInstance()
{
    if (m_ownsName) {
        QDBusConnection bus = connection();
        bus.unregisterObject(objectPath(m_options.service));
        bus.unregisterService(m_options.service);
    }
}

QDBusConnection SingleInstance::connection() const
{
    if (m_options.connectionName.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection(m_options.connectionName);
}

QString SingleInstance::objectPath(const QString& service)
{
    return QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/'));
}

SingleInstance::Role SingleInstance::claim()
{
    QDBusConnection bus = connection();
    if (!bus.isConnected() || !bus.interface()) {
        qCInfo(lcApp).noquote() << QStringLiteral("no D-Bus session bus (%1); a second launch will not find this one")
                                       .arg(bus.lastError().message());
        return Role::alone;
    }
    const auto reply = bus.interface()->registerService(m_options.service, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcApp).noquote() << QStringLiteral("could not claim the D-Bus name %1 (%2)").arg(m_options.service, reply.error().message());
        return Role::alone;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Role::secondary;
    m_ownsName = true;
    m_adaptorHost = new QObject(this);
    new SingleInstanceAdaptor(m_adaptorHost, this);
    if (!bus.registerObject(objectPath(m_options.service), m_adaptorHost, QDBusConnection::ExportAdaptors))
        qCWarning(lcApp).noquote() << QStringLiteral("could not publish %1 on D-Bus").arg(objectPath(m_options.service));
    return Role::primary;
}

bool SingleInstance::handOver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_options.service, objectPath(m_options.service),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    // Waited for in a local event loop, so a primary in this same process (tests) can answer.
    QDBusPendingCallWatcher watcher(connection().asyncCall(call, m_options.handOverTimeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(m_options.handOverTimeoutMs + 500, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    return watcher.isFinished() && !watcher.isError();
}

#include "SingleInstance.moc"
