#include "support/SpinUntil.h"
#include "ui/ReducedMotion.h"
#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A settings portal that holds its answer to Read until told (a desktop busy at login).
class SlowPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    void answer(bool animations)
    {
        QDBusMessage reply = m_pending.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(animations)))));
        m_bus->send(reply);
    }
    QDBusMessage m_pending;
    std::unique_ptr<QDBusConnection> m_bus;
public slots:
    QDBusVariant Read(const QString&, const QString&)
    {
        setDelayedReply(true);
        m_pending = message();
        m_bus = std::make_unique<QDBusConnection>(connection());
        return {};
    }
};
} // namespace

TEST(ReducedMotion, SettingValuesUnwrapAndOnlyAnExplicitOffAsksForLessMotion)
{
    const struct { QVariant value; bool reduce; } rows[] = {
        {QVariant(false), true},
        {QVariant(true), false},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false)))), true},
        {QVariant::fromValue(QDBusVariant(true)), false},
        {QVariant(), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ReducedMotion::fromSetting(r.value), r.reduce) << r.value.typeName();
}

TEST(ReducedMotion, APortalSlowToAnswerHoldsNothingUpAndItsAnswerIsApplied)
{
    // The portal lives on a connection of its own: calls within one connection are answered on the spot. It goes by
    // a name of its own: the session's real portal may own the desktop's name already (an earlier test woke it).
    const QString name = QStringLiteral("org.mivo.test.SlowPortal");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("slow-portal"));
    ASSERT_TRUE(bus.isConnected());
    SlowPortal portal;
    ASSERT_TRUE(bus.registerService(name));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
    Theme* theme = Theme::shared();
    theme->setReduceMotion(false);
    // follow() returns while the read still waits on the portal; the answer applies when it comes.
    ReducedMotion::follow(theme, name);
    EXPECT_FALSE(theme->reduceMotion());
    ASSERT_TRUE(spinUntil([&] { return portal.m_pending.type() == QDBusMessage::MethodCallMessage; }, 5000));
    portal.answer(false);
    EXPECT_TRUE(spinUntil([&] { return theme->reduceMotion(); }, 5000));
    theme->setReduceMotion(false);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    bus.unregisterService(name);
    QDBusConnection::disconnectFromBus(QStringLiteral("slow-portal"));
}

#include "ReducedMotionTest.moc"
