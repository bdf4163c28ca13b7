/*
 * Reads the battery state from UPower over D-Bus and decides whether the charge is low. A reading
 * is built from separate blocking property calls and comes out whole or not at all, so the low
 * check never works on half-known values.
 */
#include "platform/PowerSource.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <cmath>

namespace {

const QString kDisplay = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");

std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, kDisplay, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kDevice << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    // An error or a timeout comes back as a message of another type, so both end as no value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

bool PowerSource::batteryIsLow() const
{
    const std::optional<BatteryReading> reading = read();
    // The fraction is dropped before comparing: 19.9 becomes 19 and is low, 20.0 is not.
    return reading && reading->onBattery && int(std::floor(reading->percentage)) <= 19;
}

UPowerSource::UPowerSource(QDBusConnection bus, QString service) : m_bus(std::move(bus)), m_service(std::move(service)) {}

std::optional<BatteryReading> UPowerSource::read() const
{
    if (!m_bus.isConnected())
        return std::nullopt;
    // Asked first, so a machine without a battery costs one call; a full reading makes three, each
    // with its own 500 ms limit.
    const auto present = property(m_bus, m_service, QStringLiteral("IsPresent"));
    if (!present || !present->toBool())
        return std::nullopt;
    const auto percentage = property(m_bus, m_service, QStringLiteral("Percentage"));
    const auto state = property(m_bus, m_service, QStringLiteral("State"));
    if (!percentage || !state)
        return std::nullopt;
    // UPower's states: 2 discharging, 6 pending discharge; charging, full and empty-but-charging are mains power.
    const uint s = state->toUInt();
    return BatteryReading{percentage->toDouble(), s == 2 || s == 6};
}
