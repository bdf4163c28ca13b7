#pragma once
// UPower's display device and NetworkManager's state, served on the private session bus of the test session
// from a connection of their own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <atomic>

class FakeDisplayDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(double Percentage READ percentage)
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(bool IsPresent READ isPresent)
public:
    double percentage() const { return m_percentage; }
    uint state() const { return m_state; }
    bool isPresent() const { return m_present; }
    std::atomic<double> m_percentage = 100;
    std::atomic<uint> m_state = 4; // fully charged
    std::atomic<bool> m_present = true;
};

class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
public:
    uint state() const { return m_state; }
    // From the test's thread: the change and its signal happen on the fake's own thread.
    void setState(uint state)
    {
        QMetaObject::invokeMethod(this, [this, state] {
            m_state = state;
            emit StateChanged(state);
        });
    }
    std::atomic<uint> m_state = 70;
signals:
    void StateChanged(uint state);
};

// Both fakes on one connection of their own, answering on a thread of their own (the code under test makes
// blocking calls from the main thread); `bus` is the connection the code under test uses.
struct FakeDesktopServices {
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QThread thread;
    FakeDisplayDevice battery;
    FakeNetworkManager network;
    // Names of this process's own, so that test processes sharing the private bus do not meet.
    QString upower = QStringLiteral("org.freedesktop.UPower.Test%1").arg(QCoreApplication::applicationPid());
    QString networkManager = QStringLiteral("org.freedesktop.NetworkManager.Test%1").arg(QCoreApplication::applicationPid());
    bool ok = false;
    FakeDesktopServices()
    {
        ok = own.registerService(upower) && own.registerService(networkManager) &&
             own.registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &battery,
                                QDBusConnection::ExportAllProperties) &&
             own.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), &network,
                                QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
        battery.moveToThread(&thread);
        network.moveToThread(&thread);
        thread.start();
    }
    ~FakeDesktopServices()
    {
        QThread* main = QThread::currentThread();
        QMetaObject::invokeMethod(&network, [&] {
            battery.moveToThread(main);
            network.moveToThread(main);
        }, Qt::BlockingQueuedConnection);
        own.unregisterObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"));
        own.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"));
        own.unregisterService(upower);
        own.unregisterService(networkManager);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        thread.quit();
        thread.wait();
    }
};
