#include "doubles/FixtureAppModel.h"
#include "platform/StatusNotifierItem.h"
#include "support/SpinUntil.h"
#include "window/MenuBarController.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {
// A tray watcher with a host, on the test's private bus: it takes item registrations and says a host shows them.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool host() const { return true; }
    QStringList items() const { return m_items; }
public slots:
    void RegisterStatusNotifierItem(const QString& service) { m_items << service; }
    void RegisterStatusNotifierHost(const QString&) {}

public:
    QStringList m_items;
};

bool haveBus() { return QDBusConnection::sessionBus().isConnected(); }
} // namespace

TEST(TrayItem, WithoutAWatcherTheItemIsAbsent)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        GTEST_SKIP() << "a tray watcher runs on this bus";
    FixtureAppModel app;
    MenuBarController controller(app.model(), [] {});
    EXPECT_FALSE(controller.start());
}

TEST(TrayItem, AHostShowsTheItemAndActivateOpensThePanelWhichEveryActionClosesFirst)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeWatcher watcher;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    {
        FixtureAppModel app;
        int quits = 0;
        MenuBarController controller(app.model(), [&] { ++quits; });
        EXPECT_TRUE(controller.start());
        ASSERT_EQ(watcher.m_items.size(), 1);
        EXPECT_EQ(watcher.m_items[0], controller.item()->serviceName());

        // The host reads the label and the tooltip as properties.
        QDBusMessage get = QDBusMessage::createMethodCall(controller.item()->serviceName(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Title");
        QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 2000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().first().value<QDBusVariant>().variant().toString(), QStringLiteral("Mivo"));

        QDBusMessage activate = QDBusMessage::createMethodCall(controller.item()->serviceName(), QStringLiteral("/StatusNotifierItem"),
                                                               QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 400 << 12;
        bus.call(activate, QDBus::NoBlock);
        ASSERT_TRUE(spinUntil([&] { return controller.panelOpen(); }, 5000));
        EXPECT_EQ(controller.panel()->width(), 360);

        const int shown = app.windows->mainShown;
        controller.run(QStringLiteral("openMain"));
        EXPECT_FALSE(controller.panelOpen());
        EXPECT_EQ(app.windows->mainShown, shown + 1);

        controller.toggle(QPoint(400, 12));
        EXPECT_TRUE(controller.panelOpen());
        controller.run(QStringLiteral("quit"));
        EXPECT_FALSE(controller.panelOpen());
        EXPECT_EQ(quits, 1);
    }
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

#include "TrayItemTest.moc"
