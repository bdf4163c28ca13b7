#include "core/AppDelegate.h"
#include "core/AppModelLifecycle.h"
#include "core/LoopbackHttp.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"
#include "support/X11InputLock.h"

#include <gtest/gtest.h>

// The launch as the application makes it: the real model with its own update service and the standard launch
// steps, nothing supplied by the test but the feed's address.
TEST(StandardLaunch, CheckForUpdatesFollowsTheRealUpdateService)
{
    // The real model grabs its global shortcuts on the shared X server.
    X11InputLock lock;
    LoopbackHttp feed;
    feed.status = 404;
    UserDefaults::standard().setValue(QStringLiteral("updates.feedURL"), feed.url(QStringLiteral("/feed.json")).toString());

    AppDelegate::Options options;
    options.arguments = {QStringLiteral("Mivo")};
    options.loadMainWindow = false;
    options.handleSignals = false;
    int exits = 0;
    options.exit = [&](int) { ++exits; };
    AppDelegate delegate(std::make_unique<AppModelLifecycle>(), LaunchHooks::standard(), options);
    AppMenu& menu = delegate.menu();
    ASSERT_TRUE(menu.showsUpdateItem());
    EXPECT_EQ(menu.updateTitle(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(menu.updateEnabled()) << "the update service can check before launch";

    int changes = 0;
    QObject::connect(&menu, &AppMenu::stateChanged, [&] { ++changes; });
    delegate.didFinishLaunching();
    // The launch's background check is under way: the item waits for it, then comes back.
    EXPECT_FALSE(menu.updateEnabled());
    ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 1 && menu.updateEnabled(); }));
    EXPECT_GE(changes, 2) << "disabled while the check runs, enabled after";

    menu.checkForUpdates();
    ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 2 && menu.updateEnabled(); }));
    EXPECT_EQ(feed.requests.at(1).path, QByteArray("/feed.json"));

    delegate.requestQuit(QStringLiteral("test"));
    spinUntil([&] { return exits > 0; });
    UserDefaults::standard().remove(QStringLiteral("updates.feedURL"));
}
