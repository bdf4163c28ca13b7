#include "BusFixtures.h"

#include "services/Notifier.h"
#include "platform/DesktopNotifications.h"

#include <gtest/gtest.h>
#include <memory>

TEST(NotificationsBus, PostsWithDefaultActionAndRoutesAClickToTheMeeting)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    FakeNotificationServer server;
    BusServer registration(QStringLiteral("fake-notify"), testService("Notifications"),
                           QStringLiteral("/org/freedesktop/Notifications"), &server);
    ASSERT_TRUE(registration.ok);

    DBusNotifications backend(nullptr, testService("Notifications"));
    Notifier notifier(backend);
    std::vector<std::pair<QString, Notifier::Destination>> opened;
    notifier.start([&](const QString& key, Notifier::Destination d) { opened.emplace_back(key, d); });

    bool available = false, answered = false;
    backend.queryAvailable([&](bool ok) {
        available = ok;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(available);

    notifier.post(QStringLiteral("Recording saved"), QStringLiteral("Weekly sync"), QStringLiteral("event:abc"),
                  Notifier::Destination::recording, true);
    notifier.post(QStringLiteral("Models ready"), QStringLiteral("…"), std::nullopt, Notifier::Destination::overview,
                  false);
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[0].summary, QStringLiteral("Recording saved"));
    EXPECT_EQ(server.received[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    EXPECT_TRUE(server.received[0].hints.contains(QStringLiteral("sound-name")));
    EXPECT_TRUE(server.received[1].hints.value(QStringLiteral("suppress-sound")).toBool());

    // Let the reply (the id) arrive, then click both: only the one with a meeting key opens something.
    QCoreApplication::processEvents();
    waitUntil([] { return false; }, 200);
    emit server.ActionInvoked(43, QStringLiteral("default"));
    emit server.ActionInvoked(42, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QStringLiteral("event:abc"));
    EXPECT_EQ(opened[0].second, Notifier::Destination::recording);
}

TEST(NotificationsBus, NoServiceMeansPermissionNeededAndPostsFailQuietly)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    DBusNotifications backend(nullptr, testService("Missing"));
    Notifier notifier(backend);
    std::optional<Notifier::Permission> permission;
    notifier.authorization([&](Notifier::Permission p) { permission = p; });
    ASSERT_TRUE(waitUntil([&] { return permission.has_value(); }, 8000));
    EXPECT_EQ(*permission, Notifier::Permission::needed);
    bool failed = false;
    backend.notify({QStringLiteral("t"), QStringLiteral("b"), false},
                   [&](const DesktopNotifications::Posted& p) { failed = !p.id && !p.error.isEmpty(); });
    ASSERT_TRUE(waitUntil([&] { return failed; }, 8000));
}

TEST(NotificationsBus, IdenticalPostsAreSeparateAndARestartedServerVoidsOldClicks)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "no private session bus (run under scripts/test-session)";
    auto first = std::make_unique<FakeNotificationServer>();
    auto registration = std::make_unique<BusServer>(QStringLiteral("fake-notify-a"), testService("Restarting"),
                                                    QStringLiteral("/org/freedesktop/Notifications"), first.get());
    ASSERT_TRUE(registration->ok);
    DBusNotifications backend(nullptr, testService("Restarting"));
    Notifier notifier(backend);
    std::vector<QString> opened;
    notifier.start([&](const QString& key, Notifier::Destination) { opened.push_back(key); });

    // Two posts with the same texts: two notifications, neither replacing the other.
    std::vector<uint> ids;
    for (int i = 0; i < 2; ++i) {
        backend.notify({QStringLiteral("Recap ready"), QStringLiteral("Weekly"), false},
                       [&](const DesktopNotifications::Posted& p) { if (p.id) ids.push_back(*p.id); });
    }
    ASSERT_TRUE(waitUntil([&] { return ids.size() == 2; }));
    EXPECT_NE(ids[0], ids[1]);
    ASSERT_EQ(first->received.size(), 2);
    EXPECT_EQ(first->received[0].replaces, 0u);
    EXPECT_EQ(first->received[1].replaces, 0u);

    // A notification of meeting A, then the service restarts and numbers afresh.
    const uint next = first->next;
    notifier.post(QStringLiteral("Recording saved"), QString(), QStringLiteral("event:a"), Notifier::Destination::recording, true);
    ASSERT_TRUE(waitUntil([&] { return first->received.size() == 3; }));
    waitUntil([] { return false; }, 200); // the id's reply arrives
    registration.reset();
    auto second = std::make_unique<FakeNotificationServer>();
    second->next = next;
    registration = std::make_unique<BusServer>(QStringLiteral("fake-notify-b"), testService("Restarting"),
                                               QStringLiteral("/org/freedesktop/Notifications"), second.get());
    ASSERT_TRUE(registration->ok);
    waitUntil([] { return false; }, 300); // the owner change reaches the notifier

    // The new service's notification with the old id is not meeting A's.
    emit second->ActionInvoked(next + 1, QStringLiteral("default"));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(opened.empty()) << "a click after the restart opened " << (opened.empty() ? "" : opened[0].toStdString());
}
