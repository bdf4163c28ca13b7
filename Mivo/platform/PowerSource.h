#pragma once
// The computer's battery as UPower reports it: the display device's charge and whether it runs on battery.
//
// Thread rule: main thread; `read` blocks for one D-Bus round trip (at most 500 ms).
#include <QDBusConnection>
#include <optional>

struct BatteryReading {
    double percentage = 100; // 0…100
    bool onBattery = false;  // discharging (or about to)
    bool operator==(const BatteryReading&) const = default;
};

class PowerSource {
public:
    virtual ~PowerSource() = default;
    // None when no power information answers (a desktop without UPower, a container).
    [[nodiscard]] virtual std::optional<BatteryReading> read() const = 0;
    // Low: on battery at 19 % or less (whole percent, the fraction dropped). Without a reading, never low.
    [[nodiscard]] bool batteryIsLow() const;
};

// UPower's display device on a bus (the system bus in the product; a private bus in tests, where `service`
// names the fake so that test processes sharing the bus do not meet).
class UPowerSource final : public PowerSource {
public:
    explicit UPowerSource(QDBusConnection bus = QDBusConnection::systemBus(),
                          QString service = QStringLiteral("org.freedesktop.UPower"));
    [[nodiscard]] std::optional<BatteryReading> read() const override;

private:
    QDBusConnection m_bus;
    QString m_service;
};
