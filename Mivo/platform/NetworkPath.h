#pragma once
// Whether the computer is online, and a signal when that changes: Qt's network information (its NetworkManager
// backend) first, NetworkManager's own D-Bus state when Qt has no backend; online when neither answers.
//
// Thread rule: main thread only; `changed` is emitted on the main thread.
#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>

class NetworkPath : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None while the source has no answer.
    [[nodiscard]] virtual std::optional<bool> online() const = 0;
    // The source for this desktop.
    static std::unique_ptr<NetworkPath> system();
signals:
    void changed(bool online);
};

// NetworkManager's "State" on a bus (the system bus in the product; a private bus in tests): online when the
// state says the connection reaches the internet (70, connected globally).
class NetworkManagerPath final : public NetworkPath {
    Q_OBJECT
public:
    explicit NetworkManagerPath(QDBusConnection bus = QDBusConnection::systemBus(),
                                QString service = QStringLiteral("org.freedesktop.NetworkManager"), QObject* parent = nullptr);
    [[nodiscard]] std::optional<bool> online() const override { return m_online; }

private slots:
    void stateChanged(uint state);

private:
    QDBusConnection m_bus;
    std::optional<bool> m_online;
};

// Qt's network information: its reachability, online when "Online".
class QtNetworkPath final : public NetworkPath {
    Q_OBJECT
public:
    explicit QtNetworkPath(QObject* parent = nullptr);
    [[nodiscard]] std::optional<bool> online() const override;
    // Whether Qt loaded a backend that reports reachability.
    [[nodiscard]] bool available() const { return m_available; }

private:
    bool m_available = false;
};
