#include "BusFixtures.h"

#include "platform/AppearanceWatch.h"
#include "platform/BusNameWatch.h"
#include "platform/SystemAppearance.h"

#include <gtest/gtest.h>

namespace {
// A settings portal under this test's own bus name, answering `scheme`.
struct PortalOnBus {
    explicit PortalOnBus(uint scheme)
    {
        portal.scheme = scheme;
    }
    FakePortal portal;
    BusServer server{QStringLiteral("fake-portal"), testService("Portal"), QStringLiteral("/org/freedesktop/portal/desktop"),
                     &portal};
};
} // namespace

TEST(AppearanceBus, ReadsTheColorSchemeAndFollowsSettingChanged)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    PortalOnBus bus(1);
    ASSERT_TRUE(bus.server.ok);
    FakePortal& portal = bus.portal;

    PortalAppearanceWatch watch(nullptr, testService("Portal"));
    std::vector<bool> reports;
    QObject::connect(&watch, &AppearanceWatch::changed, [&](bool dark) { reports.push_back(dark); });
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_TRUE(reports.back());
    // The bus library learns the portal's unique owner asynchronously; signals before that are dropped.
    waitUntil([] { return false; }, 300);

    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(2))));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_FALSE(reports.back()) << "2 prefers light";

    // Another namespace changes nothing.
    emit portal.SettingChanged(QStringLiteral("org.gnome.desktop"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(1))));
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(1))));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_TRUE(reports.back());
}

TEST(AppearanceBus, NoPortalCountsAsLight)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    PortalAppearanceWatch watch(nullptr, testService("MissingPortal"));
    std::optional<bool> dark;
    QObject::connect(&watch, &AppearanceWatch::changed, [&](bool d) { dark = d; });
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return dark.has_value(); }, 8000));
    EXPECT_FALSE(*dark);
    EXPECT_FALSE(PortalAppearanceWatch::schemeIsDark(QVariant(QStringLiteral("dark"))));
}

// The launch reads the preference several times (settings defaults, the model, the theme): the portal is asked
// once, and the watch's later reports are what a reading then answers.
TEST(AppearanceBus, TheDesktopIsAskedOnceAndTheWatchKeepsTheReadingCurrent)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    PortalOnBus bus(1);
    ASSERT_TRUE(bus.server.ok);
    FakePortal& portal = bus.portal;

    SystemAppearance::prefetch(testService("Portal"));
    // The fake portal answers on this process's main thread, so it must have answered before a reading waits.
    ASSERT_TRUE(waitUntil([&] { return portal.reads == 1; }));
    EXPECT_TRUE(SystemAppearance::prefersDark());
    EXPECT_TRUE(SystemAppearance::prefersDark());
    SystemAppearance::prefetch(testService("Portal"));
    EXPECT_TRUE(SystemAppearance::prefersDark());
    EXPECT_EQ(portal.reads, 1);

    PortalAppearanceWatch watch(nullptr, testService("Portal"));
    std::vector<bool> reports;
    QObject::connect(&watch, &AppearanceWatch::changed, [&](bool dark) { reports.push_back(dark); });
    watch.start();
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    waitUntil([] { return false; }, 300);
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant::fromValue(uint(0))));
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_FALSE(SystemAppearance::prefersDark()) << "the desktop turned light while running";
    EXPECT_EQ(portal.reads, 2) << "the watch's own read, no more";
}

TEST(OwnerBus, TheOwnerBuildSeesThePublicBuildsNameComeAndGo)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    const QString name = QStringLiteral("example.mivo.mac.test%1").arg(QCoreApplication::applicationPid());
    DBusNameWatch watch;
    int changes = 0;
    QObject::connect(&watch, &BusNameWatch::changed, [&] { ++changes; });
    watch.watch(name);
    EXPECT_FALSE(watch.present());

    // The "public build": another connection claims the name.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("public-build"));
    ASSERT_TRUE(other.registerService(name));
    ASSERT_TRUE(waitUntil([&] { return watch.present(); }));
    QString error;
    EXPECT_FALSE(BusName::claim(name, &error)) << "the name is held";
    EXPECT_FALSE(error.isEmpty());

    other.unregisterService(name);
    QDBusConnection::disconnectFromBus(QStringLiteral("public-build"));
    ASSERT_TRUE(waitUntil([&] { return !watch.present(); }));
    EXPECT_GE(changes, 2);
    EXPECT_TRUE(BusName::claim(name, &error)) << error.toStdString();
    EXPECT_TRUE(BusName::claim(name, &error)) << "claiming a name this process holds again is fine";
    QDBusConnection::sessionBus().unregisterService(name);
}
