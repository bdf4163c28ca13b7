/*
 * Tells whether the computer is online, from one of two sources. NetworkPath::system() prefers
 * Qt's reachability and falls back to NetworkManager's state on D-Bus. The NetworkManager form
 * reads the state once when built, keeps the answer and renews it from a signal, while the Qt form
 * reads the reachability afresh at each call.
 */
#include "platform/NetworkPath.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QNetworkInformation>

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
constexpr uint kConnectedGlobal = 70;
} // namespace

NetworkManagerPath::NetworkManagerPath(QDBusConnection bus, QString service, QObject* parent)
    : NetworkPath(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Subscribing before the read below leaves no gap in which a change of state could go unseen.
    m_bus.connect(service, kPath, kInterface, QStringLiteral("StateChanged"), this, SLOT(stateChanged(uint)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kInterface << QStringLiteral("State");
    // Blocks the caller for at most 500 ms; after an error or a timeout m_online stays empty,
    // which online() passes on as no answer yet.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_online = reply.arguments().first().value<QDBusVariant>().variant().toUInt() >= kConnectedGlobal;
}

void NetworkManagerPath::stateChanged(uint state)
{
    const bool now = state >= kConnectedGlobal;
    // With no earlier answer this takes the opposite of the new one, so the first state is
    // announced too. Later only a crossing of the threshold counts: 50 to 60 emits nothing, 60 to
    // 70 emits changed(true).
    const bool was = m_online.value_or(!now);
    m_online = now;
    if (was != now)
        emit changed(now);
}

QtNetworkPath::QtNetworkPath(QObject* parent) : NetworkPath(parent)
{
    m_available = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability) &&
                  QNetworkInformation::instance() &&
                  QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Unknown;
    if (!m_available)
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { emit changed(r == QNetworkInformation::Reachability::Online); });
}

std::optional<bool> QtNetworkPath::online() const
{
    if (!m_available || !QNetworkInformation::instance())
        return std::nullopt;
    const auto r = QNetworkInformation::instance()->reachability();
    if (r == QNetworkInformation::Reachability::Unknown)
        return std::nullopt;
    return r == QNetworkInformation::Reachability::Online;
}

std::unique_ptr<NetworkPath> NetworkPath::system()
{
    auto qt = std::make_unique<QtNetworkPath>();
    if (qt->available())
        return qt;
    return std::make_unique<NetworkManagerPath>();
}
