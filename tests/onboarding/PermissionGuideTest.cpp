// The permission guide: where the panel goes beside a window, which GNOME Settings window it follows, its
// life (a granted kind never shows, the done line and its fade, the demo's grace, giving up when GNOME Settings
// is gone or after 300 s), and, on the test session's X server, a helper window of GNOME Settings' class that
// the guide finds, follows and leaves.
#include "base/TimeSource.h"
#include "doubles/FakeCallDesktop.h"
#include "doubles/FakeNotifications.h"
#include "doubles/FakePermissionProbe.h"
#include "onboarding/PermissionGuide.h"
#include "onboarding/Permissions.h"
#include "platform/DesktopWindows.h"
#include "platform/UserDefaults.h"
#include "services/Notifier.h"
#include "platform/X11Session.h"
#include "platform/X11TestClient.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {
using GuideKind = PermissionGuide::Kind;
using Direction = PermissionGuide::Direction;

TEST(PermissionGuide, ThePanelGoesBelowBesideOrInsideTheWindow)
{
    // The cases share one screen with its corner at 0,0, so the largest usable x is 1920 and the
    // largest usable y is 1080 when checking the numbers by hand.
    const std::vector<QRect> screen{QRect(0, 0, 1920, 1080)};
    struct Case {
        QRect window;
        QRect panel;
        Direction direction;
        bool compact;
        const char* what;
    };
    // The panel overlaps the window a little. Below, it starts 54 above the foot: 200 + 600 - 54 =
    // 746, ending at 902. With the foot at 1040 it would end at 1142, past the screen, so it goes
    // 24 inside the right edge: 300 + 800 - 24 = 1076. From 1536 the full 472 would reach 2008,
    // while the compact 376 ends at 1912. On the left, 1400 + 24 - 472 = 952. For the window
    // filling the screen, 1080 - 4 - 156 = 920.
    const Case cases[] = {
        {QRect(300, 200, 800, 600), QRect(515, 746, 420, 156), Direction::up, false, "room below: under it, arrow up"},
        {QRect(300, 400, 800, 640), QRect(1076, 617, 472, 104), Direction::left, false, "close to the bottom: on the right"},
        {QRect(1000, 400, 560, 640), QRect(1536, 617, 376, 104), Direction::left, true, "less room: the compact card"},
        {QRect(1400, 400, 520, 640), QRect(952, 617, 472, 104), Direction::right, false, "no room right: on the left"},
        {QRect(0, 0, 1920, 1080), QRect(215, 920, 324, 156), Direction::up, true, "filling the screen: inside, 4 above its foot"},
    };
    for (const Case& c : cases) {
        const PermissionGuide::Placement p = PermissionGuide::placement(c.window, screen);
        EXPECT_EQ(p.rect, c.panel) << c.what;
        EXPECT_EQ(p.direction, c.direction) << c.what;
        EXPECT_EQ(p.compact, c.compact) << c.what;
    }
    // The foot at 1060 leaves no room below, so the panel goes beside the window with a height of
    // 104, and 52 is half of that. 0.42 * 1060 - 52 is 393.2, giving 393. The cast here cuts the
    // fraction, but the table shows that the result is rounded: 400 + 0.42 * 640 - 52 is 616.8 and
    // the cases expect 617.
    const PermissionGuide::Placement high = PermissionGuide::placement(QRect(300, 0, 800, 1060), screen);
    EXPECT_EQ(high.rect.y(), int(0.42 * 1060 - 52)) << "the panel's middle sits 42 % down the window";
}

TEST(PermissionGuide, ItFollowsTheLargestGnomeSettingsWindowAndNeverASmallOne)
{
    // Builds one entry of the desktop's window list. A window is viewable unless the caller says
    // otherwise, and the instance name is the class name in lower case.
    auto window = [](uint32_t id, const char* cls, QRect g, bool viewable = true) {
        DesktopWindow w;
        w.id = id;
        w.instanceName = QString::fromLatin1(cls).toLower();
        w.className = QString::fromLatin1(cls);
        w.normal = true;
        w.viewable = viewable;
        w.geometry = g;
        return w;
    };
    // Both class names count as GNOME Settings. Windows 3 and 4 have the same area, 700 x 500, so
    // only their order in the list decides between them. Window 5 is larger than both and would
    // win if windows that are not viewable were counted.
    const std::vector<DesktopWindow> list{
        window(1, "Gnome-control-center", QRect(0, 0, 300, 900)),   // too narrow
        window(2, "Firefox", QRect(0, 0, 1900, 1000)),              // not GNOME Settings
        window(3, "org.gnome.Settings", QRect(10, 10, 700, 500)),
        window(4, "Gnome-control-center", QRect(50, 50, 700, 500)), // equal: the first wins
        window(5, "Gnome-control-center", QRect(0, 0, 1200, 900), false), // minimised
    };
    EXPECT_EQ(PermissionGuide::settingsWindowFrame(list), QRect(10, 10, 700, 500));
    // The narrow window has to be tried without the larger ones: its 300 x 900 is a smaller area
    // than 700 x 500, so it would lose the check above even if its width were accepted. Here it is
    // the only candidate, and the answer is still no window.
    EXPECT_EQ(PermissionGuide::settingsWindowFrame({list[0], list[1]}), std::nullopt);
}

// A guide wired to fakes, with the window list and the grants in the test's hands. The order of
// the members matters: hooks() reads windows while guide is being constructed, and permissions
// takes answers and defaults, so these come first. Destruction runs the other way, so the guide
// goes before the permissions it points to.
struct Guided {
    std::shared_ptr<FakeDesktopWindows> windows = std::make_shared<FakeDesktopWindows>();
    // The watcher the guide reads its grants from: every kind at once, as the test grants them.
    std::shared_ptr<FakePermissionAnswers> answers = std::make_shared<FakePermissionAnswers>();
    MemoryUserDefaults defaults;
    Permissions permissions{std::make_unique<FakePermissionProbe>(answers), defaults};
    PermissionGuide guide;
    // There is no notifier by default; the notifications test calls setSources again to add one.
    Guided() : guide(hooks()) { guide.setSources(&permissions, nullptr); }
    PermissionGuide::Hooks hooks()
    {
        PermissionGuide::Hooks h;
        // The guide and the test share this one object, so a change made through g.windows later
        // in a test is what the next tick finds.
        h.windows = windows;
        h.screens = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
        return h;
    }
    // Changing the answers is not enough: permissions has to be refreshed before the guide can
    // read the new state from it.
    void grant(bool granted)
    {
        answers->all(granted ? DesktopGrant::granted : DesktopGrant::needed);
        permissions.refresh();
    }
    // Replaces the whole list with a single window and makes it the active one. The id 7 ties the
    // two together: a test puts another application in front by setting activeWindow to 99, an id
    // that no listed window has, and brings Settings back with 7.
    void settingsInFront(QRect frame)
    {
        DesktopWindow w;
        w.id = 7;
        w.className = QStringLiteral("Gnome-control-center");
        w.normal = true;
        w.geometry = frame;
        windows->windows = {w};
        windows->activeWindow = 7;
    }
    // The guide's panel window as the main window makes it.
    std::unique_ptr<QObject> panel(QQmlEngine& engine, QString& error)
    {
        QQmlComponent component(&engine);
        // The source is given inline, and the URL only serves as its base address, so the file
        // need not exist.
        component.setData("import Mivo.Onboarding\nPermissionGuidePanel {}", QUrl::fromLocalFile(QStringLiteral("/nonexistent/Panel.qml")));
        // The guide is passed as an initial property so that it is set before the panel's bindings
        // are first evaluated. If creation fails the result is null and error says why. The engine
        // and this fixture must outlive the returned object, so the tests declare both before it.
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("guide"), QVariant::fromValue(&guide)}}));
        error = component.errorString();
        return made;
    }
};

TEST(PermissionGuide, ItShowsBesideSettingsUntilTheGrantThenFadesOut)
{
    // Declared before the fixture so that the virtual clock is still in place when the guide is
    // destroyed. The guide looks for the window on a 250 ms tick, and advancing by 250 runs one.
    ScopedVirtualTime time;
    Guided g;
    g.grant(true);
    g.guide.show(GuideKind::microphone, false);
    EXPECT_FALSE(g.guide.guiding()) << "a granted kind shows nothing and starts no timer";

    g.grant(false);
    g.guide.show(GuideKind::microphone, false);
    ASSERT_TRUE(g.guide.guiding());
    EXPECT_FALSE(g.guide.shown()) << "hidden until a tick found the window";
    g.settingsInFront(QRect(300, 200, 800, 600));
    time.clock.advance(250);
    EXPECT_TRUE(g.guide.shown());
    EXPECT_EQ(g.guide.frame(), QRect(515, 746, 420, 156));
    EXPECT_EQ(g.guide.state()->kind(), QStringLiteral("microphone"));

    // Settings is still in the list and only the active window changes, so the guide hides but
    // goes on ticking, and can come back at the next step.
    g.windows->activeWindow = 99;
    time.clock.advance(250);
    EXPECT_FALSE(g.guide.shown()) << "another application in front hides it";
    g.windows->activeWindow = 7;
    g.windows->windows[0].geometry = QRect(300, 400, 800, 640);
    time.clock.advance(250);
    EXPECT_TRUE(g.guide.shown());
    EXPECT_EQ(g.guide.state()->direction(), QStringLiteral("left")) << "it follows the window";

    g.grant(true);
    time.clock.advance(250);
    EXPECT_TRUE(g.guide.state()->done());
    EXPECT_TRUE(g.guide.shown()) << "the done line stays a moment";
    // The done line lasts 1400 ms from the tick that saw the grant: at 1399 the panel is still up,
    // and one more millisecond ends both the panel and the guide.
    time.clock.advance(1399);
    EXPECT_TRUE(g.guide.shown());
    time.clock.advance(1);
    EXPECT_FALSE(g.guide.shown());
    EXPECT_FALSE(g.guide.guiding());
}

// The panel's close button, through the view's own signal: the guide goes and stops looking for the window.
TEST(PermissionGuide, ThePanelsCloseButtonDismissesTheGuide)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    Guided g;
    g.grant(false);
    g.guide.show(GuideKind::microphone, false);
    g.settingsInFront(QRect(300, 200, 800, 600));
    time.clock.advance(250);
    ASSERT_TRUE(g.guide.shown());

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QString error;
    std::unique_ptr<QObject> panel = g.panel(engine, error);
    ASSERT_TRUE(panel) << error.toStdString();
    QCoreApplication::processEvents();
    auto* window = qobject_cast<QQuickWindow*>(panel.get());
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->contentItem()->childItems().isEmpty());
    // The window's first item is the loader, and the view is whatever its item property holds. The
    // check above is needed because constFirst must not be called on an empty list.
    QQuickItem* loader = window->contentItem()->childItems().constFirst();
    auto* view = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(view, nullptr) << "the panel makes its view";
    // The fade is waited for by spinning, since nothing advances the virtual clock here.
    ASSERT_TRUE(spinUntil([&] { return window->opacity() > 0.99; })) << "faded in";
    // Emits the signal by name, as a signal can be invoked through the meta-object. The handlers
    // on this thread have run by the time it returns, so the guide's state can be checked straight
    // away.
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "close"));
    EXPECT_FALSE(g.guide.shown());
    EXPECT_FALSE(g.guide.guiding()) << "closed by hand, the guide stops looking for the window";
    // It fades out before it goes.
    EXPECT_TRUE(window->isVisible()) << "still there, fading";
    // The guide has already ended while the window is still fading, so guiding() and fadingOut()
    // must be read as separate states.
    EXPECT_TRUE(g.guide.fadingOut());
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); })) << "gone once faded";
    EXPECT_LT(window->opacity(), 0.01);
    EXPECT_FALSE(g.guide.fadingOut());
}

// The panel is made with every main window and most launches never show it: its view is made the first time it
// comes up, and the arrow's endless animation runs only while the panel is on screen (left running in the hidden
// window it woke the interface thread 60 times a second for as long as Mivo ran).
TEST(PermissionGuide, ThePanelsViewIsMadeWhenItFirstShowsAndItsArrowMovesOnlyWhileItIsUp)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    Guided g;
    g.grant(false);

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QString error;
    std::unique_ptr<QObject> panel = g.panel(engine, error);
    ASSERT_TRUE(panel) << error.toStdString();
    auto* window = qobject_cast<QQuickWindow*>(panel.get());
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    // Looks the arrow up afresh at each call, because the item does not exist until the panel
    // first shows.
    const auto arrow = [&] { return window->findChild<QQuickItem*>(QStringLiteral("guideArrow")); };
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(arrow(), nullptr) << "nothing made while the guide has never shown";

    g.guide.show(GuideKind::microphone, false);
    g.settingsInFront(QRect(300, 200, 800, 600));
    time.clock.advance(250);
    ASSERT_TRUE(g.guide.shown());
    ASSERT_TRUE(window->isVisible());
    ASSERT_NE(arrow(), nullptr) << "made as the panel comes up";
    // Returns true as soon as flow differs from the given value, and false if it has not changed
    // within ms. The 10000 used for a moving arrow is therefore only an upper limit, while the 400
    // used for a still one is waited out in full.
    const auto flowMovesFrom = [&](double from, int ms) {
        return spinUntil([&] { return arrow()->property("flow").toDouble() != from; }, ms);
    };
    EXPECT_TRUE(flowMovesFrom(arrow()->property("flow").toDouble(), 10000)) << "the arrow moves while the panel is up";

    g.windows->activeWindow = 99; // another application in front hides the panel
    time.clock.advance(250);
    ASSERT_FALSE(g.guide.shown());
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }));
    ASSERT_NE(arrow(), nullptr) << "the view is kept for the next showing";
    // Lets events still pending from the hiding run first, so that a last change of flow is not
    // taken for movement when the value is sampled below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(flowMovesFrom(arrow()->property("flow").toDouble(), 400)) << "still while the panel is hidden";

    g.windows->activeWindow = 7;
    time.clock.advance(250);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(flowMovesFrom(arrow()->property("flow").toDouble(), 10000)) << "moving again once it is back";
}

TEST(PermissionGuide, NotificationsCountAsGrantedOnceTheNotifierSaysSoAndTheWatchersStatesDoNot)
{
    // The notifier and the fake desktop outlive the guides made in the blocks below, which hold a
    // pointer to the notifier. Each block makes its own fixture, so no state of an earlier guide
    // carries over.
    ScopedVirtualTime time;
    FakeNotifications desktop;
    Notifier notifier(desktop);
    {
        Guided g;
        g.grant(true);
        g.guide.setSources(&g.permissions, &notifier);
        desktop.available = true;
        g.guide.show(GuideKind::notifications, false);
        EXPECT_FALSE(g.guide.guiding()) << "a notification service answers: nothing to guide";
    }
    {
        Guided g;
        // Granting every kind in the watcher is what gives this block its meaning: if the guide
        // took notifications from there, it would not start at all.
        g.grant(true);
        g.guide.setSources(&g.permissions, &notifier);
        desktop.available = false;
        g.guide.show(GuideKind::notifications, false);
        ASSERT_TRUE(g.guide.guiding()) << "every other kind granted does not allow notifications";
        g.settingsInFront(QRect(300, 200, 800, 600));
        time.clock.advance(250);
        EXPECT_FALSE(g.guide.state()->done());
        desktop.available = true;
        time.clock.advance(250);
        EXPECT_TRUE(g.guide.state()->done()) << "each tick reads the notifier again";
    }
    {
        Guided g;
        g.guide.show(GuideKind::notifications, false);
        EXPECT_TRUE(g.guide.guiding()) << "without a notifier the guide shows at once";
    }
}

TEST(PermissionGuide, ItGivesUpWithoutSettingsAndTheDemoKeepsItsGrace)
{
    ScopedVirtualTime time;
    {
        Guided g;
        g.guide.show(GuideKind::calendar, false);
        // The window list stays empty. At 6000 ms, after 24 ticks, the guide is still waiting; the
        // next tick, at 6250, ends it.
        time.clock.advance(6000);
        EXPECT_TRUE(g.guide.guiding()) << "GNOME Settings may still be starting";
        time.clock.advance(250);
        EXPECT_FALSE(g.guide.guiding()) << "never came: the guide ends";
    }
    {
        Guided g;
        g.settingsInFront(QRect(300, 200, 800, 600));
        g.guide.show(GuideKind::calendar, false);
        // 300000 ms is 1200 ticks with Settings in front throughout and no grant. The limit takes
        // effect on the tick after it, at 300250.
        time.clock.advance(300000);
        EXPECT_TRUE(g.guide.guiding());
        time.clock.advance(250);
        EXPECT_FALSE(g.guide.guiding()) << "after 300 s even in front";
    }
    {
        Guided g;
        g.grant(true);
        g.settingsInFront(QRect(300, 200, 800, 600));
        // The second argument asks for a demo. It runs although the kind is already granted, where
        // an ordinary request would show nothing.
        g.guide.show(GuideKind::screenRecording, true);
        time.clock.advance(1000);
        g.guide.show(GuideKind::accessibility, false);
        EXPECT_EQ(g.guide.state()->kind(), QStringLiteral("screenRecording")) << "a request within 5 s of a demo is ignored";
        // This brings the time since the demo began to 4500 ms, still inside the 5 s. The 750 that
        // follow make it 5250, past the limit, and the grant that was there all along is now seen.
        time.clock.advance(3500);
        EXPECT_FALSE(g.guide.state()->done()) << "the demo does not look at the grant for 5 s";
        time.clock.advance(750);
        EXPECT_TRUE(g.guide.state()->done());
    }
}

TEST(PermissionGuideSession, ItFollowsAGnomeSettingsWindowOnTheXServer)
{
    X11Session* session = X11Session::shared();
    X11TestClient client;
    if (!session || !client.ok())
        GTEST_SKIP() << "no X server";
    X11InputLock lock; // the root window's client list and front window are the session's
    ScopedVirtualTime time;
    xcb_window_t settings = client.window("Settings", XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // WM_CLASS holds two strings, the instance and then the class, each ended by a null byte.
    // sizeof counts the one in the middle and the one at the end, 42 bytes in all, where strlen
    // would stop after the instance.
    static const char wmClass[] = "gnome-control-center\0Gnome-control-center";
    xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, settings, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    const uint32_t geometry[] = {300, 200, 800, 600};
    // The values must follow the order of the mask bits: x, y, width, height.
    xcb_configure_window(client.c(), settings,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, geometry);
    // Play the window manager's part: list the window and put it in front.
    xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, client.root(), client.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                        32, 1, &settings);
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, settings);

    PermissionGuide::Hooks h;
    h.windows = std::make_shared<X11DesktopWindows>(session);
    // The screen is fixed rather than read from the server, so the expected rectangles are those
    // of the placement cases whatever size the test display has.
    h.screens = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
    // No sources are set on this guide, so no grant can end it, only the window's absence or the
    // time limit.
    PermissionGuide guide(h);
    guide.show(GuideKind::microphone, false);
    time.clock.advance(250);
    EXPECT_TRUE(guide.shown());
    EXPECT_EQ(guide.frame(), QRect(515, 746, 420, 156)) << "under the window, arrow up";

    const uint32_t lower[] = {300, 400, 800, 640};
    xcb_configure_window(client.c(), settings,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, lower);
    // The guide reads the window through the session, not through this client, so the move has to
    // have reached the server before the tick looks.
    client.sync();
    time.clock.advance(250);
    EXPECT_EQ(guide.frame(), QRect(1076, 617, 472, 104)) << "moved down: beside it on the right";
    EXPECT_EQ(guide.state()->direction(), QStringLiteral("left"));

    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, client.root());
    time.clock.advance(250);
    EXPECT_FALSE(guide.shown()) << "GNOME Settings behind another window: hidden";

    xcb_destroy_window(client.c(), settings);
    // The list sits on the root window and would otherwise go on naming the destroyed window after
    // this test.
    xcb_delete_property(client.c(), client.root(), client.atom("_NET_CLIENT_LIST"));
    client.sync();
    // The same 6250 ms that end a guide whose Settings window never opened.
    time.clock.advance(6250);
    EXPECT_FALSE(guide.guiding()) << "GNOME Settings quit: the guide ends";
}
} // namespace
