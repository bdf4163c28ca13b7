// The desktop's portals over the test session's bus, each played by the fake portal under this test's own name:
// global shortcuts bound in one session and pressed through Activated, a bind the user cancels, the choice of the
// grabber on a Wayland desktop with and without the portal; screenshots answered with a file or "cancelled"; the
// screen permission a Wayland desktop asks at the first recording, never read from an X11 grab; the file chooser
// asked for several files in a given folder, a cancel, and a session without a chooser.
#include "BusFixtures.h"
#include "X11TestClient.h"

#include "core/HotKeyCenter.h"
#include "doubles/FakeDesktopPortal.h"
#include "platform/FileChooser.h"
#include "platform/PermissionProbe.h"
#include "platform/PortalKeyGrabber.h"
#include "platform/PortalScreenshot.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

namespace {
using PortalTestEnv = ScopedEnv;

// A Wayland session as the environment tells it (an XWayland DISPLAY may stay beside it).
struct PortalWaylandEnv {
    PortalTestEnv type{"XDG_SESSION_TYPE", "wayland"};
    PortalTestEnv display{"WAYLAND_DISPLAY", "wayland-mivo-test"};
};
struct PortalX11Env {
    PortalTestEnv type{"XDG_SESSION_TYPE", "x11"};
    PortalTestEnv display{"WAYLAND_DISPLAY", nullptr};
};

// The fake portal under this test's own bus name.
struct DesktopPortalOnBus {
    FakeDesktopPortal portal;
    QString service = testService("DesktopPortal");
    bool serve() { return portal.serve(QStringLiteral("fake-desktop-portal"), service); }
};

// The fake portal as a program of its own, for the reads that block their thread until the portal answers (the
// portal's version is read so): a portal served by this test's own thread could not answer them.
class PortalProcess {
public:
    explicit PortalProcess(const QStringList& arguments)
    {
        static int count = 0;
        service = testService("PortalProcess") + QString::number(++count);
        m_process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mivo_fake_portal")),
                        QStringList{QStringLiteral("--name"), service} + arguments);
        ready = m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000) &&
                m_process.readAllStandardOutput().contains("ready");
    }
    ~PortalProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    QString service;
    bool ready = false;

private:
    QProcess m_process;
};

#define MIVO_PORTAL_NEEDS_BUS()                                                                                               \
    if (!hasSessionBus())                                                                                              \
    GTEST_SKIP() << "no private session bus (run under scripts/test-session)"
} // namespace

TEST(PortalShortcuts, TriggersAreThePortalsKeyNames)
{
    struct Case {
        uint32_t keyCode, modifiers;
        const char* trigger;
    };
    const Case cases[] = {
        {15, 2, "ALT+r"},           {125, 6, "CTRL+ALT+Down"}, {1, 10, "ALT+SHIFT+s"}, {49, 1, "LOGO+space"},
        {122, 0, "F1"},             {111, 4, "CTRL+F12"},      {47, 2, "ALT+period"},  {36, 9, "SHIFT+LOGO+Return"},
        {105, 2, ""} /* no key */,
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalKeyGrabber::trigger(c.keyCode, c.modifiers), QString::fromLatin1(c.trigger)) << c.keyCode;
    EXPECT_EQ(PortalKeyGrabber::idFromShortcut(PortalKeyGrabber::shortcutId(11)), 11u);
    EXPECT_EQ(PortalKeyGrabber::idFromShortcut(QStringLiteral("someone-else-3")), 0u);
}

TEST(PortalShortcuts, OneTurnsGrabsAreBoundInOneSessionAndActivatedRunsTheirCommand)
{
    MIVO_PORTAL_NEEDS_BUS();
    DesktopPortalOnBus bus;
    bus.portal.shortcuts = FakeDesktopPortal::Shortcuts::bind;
    ASSERT_TRUE(bus.serve());

    PortalKeyGrabber grabber(bus.service);
    HotKeyCenter center(&grabber);
    int reachChanges = 0;
    center.onReachChanged = [&] { ++reachChanges; };
    std::vector<HotKeyCenter::ID> ran;
    EXPECT_EQ(center.reach(), ShortcutReach::waitingForDesktop);
    ASSERT_TRUE(center.registerShortcut(KeyCombo{15, {2}}, HotKeyCenter::ID::record, [&] { ran.push_back(HotKeyCenter::ID::record); }));
    ASSERT_TRUE(center.registerShortcut(KeyCombo{125, {6}}, HotKeyCenter::ID::nextPrompt, [&] { ran.push_back(HotKeyCenter::ID::nextPrompt); }));
    EXPECT_FALSE(center.registerShortcut(KeyCombo{105, {2}}, HotKeyCenter::ID::island, [] {})) << "a key without a name";

    ASSERT_TRUE(waitUntil([&] { return center.reach() == ShortcutReach::everywhere; }));
    EXPECT_EQ(reachChanges, 1);
    ASSERT_EQ(bus.portal.bindings.size(), 1) << "both grabs of one turn in one bind";
    const auto& bound = bus.portal.bindings.first();
    ASSERT_EQ(bound.size(), 2);
    EXPECT_EQ(bound[0].id, QStringLiteral("mivo-shortcut-3"));
    EXPECT_EQ(bound[0].properties.value(QStringLiteral("description")).toString(), QStringLiteral("Record"));
    EXPECT_EQ(bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("ALT+r"));
    EXPECT_EQ(bound[1].properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+Down"));
    EXPECT_EQ(grabber.boundTriggers().at(7), QStringLiteral("CTRL+ALT+Down"));

    bus.portal.activate(QStringLiteral("mivo-shortcut-7"));
    bus.portal.activate(QStringLiteral("mivo-shortcut-5")); // not bound: nothing
    bus.portal.activate(QStringLiteral("mivo-shortcut-3"));
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector{HotKeyCenter::ID::nextPrompt, HotKeyCenter::ID::record})) << "in the order pressed";

    // A changed combination is bound in a new session; the old one is closed and its presses are not ours.
    ASSERT_TRUE(center.registerShortcut(KeyCombo{15, {10}}, HotKeyCenter::ID::record, [&] { ran.push_back(HotKeyCenter::ID::record); }));
    ASSERT_TRUE(waitUntil([&] { return bus.portal.bindings.size() == 2 && bus.portal.closedSessions.size() == 1; }));
    EXPECT_EQ(bus.portal.closedSessions.first(), bus.portal.sessions.first());
    EXPECT_EQ(bus.portal.bindings.last().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return grabber.boundTriggers().count(3) && grabber.boundTriggers().at(3) == QStringLiteral("ALT+SHIFT+r"); }));

    // Everything released (a key cap records): the session closes and nothing is bound until the next grab.
    center.unregisterAll();
    ASSERT_TRUE(waitUntil([&] { return bus.portal.closedSessions.size() == 2; }));
    EXPECT_EQ(bus.portal.bindings.size(), 2);
}

TEST(PortalShortcuts, ACancelledBindLeavesNoShortcutAndSaysSo)
{
    MIVO_PORTAL_NEEDS_BUS();
    LogCapture log;
    DesktopPortalOnBus bus;
    bus.portal.shortcuts = FakeDesktopPortal::Shortcuts::cancel;
    ASSERT_TRUE(bus.serve());
    PortalKeyGrabber grabber(bus.service);
    int pressed = 0;
    grabber.onPressed = [&](uint32_t) { ++pressed; };
    ASSERT_TRUE(grabber.grab(3, 15, 2, QStringLiteral("Record")).ok);
    ASSERT_TRUE(waitUntil([&] { return grabber.reach() == ShortcutReach::refusedByDesktop; }));
    bus.portal.activate(QStringLiteral("mivo-shortcut-3"));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(log.messages().contains(
        QStringLiteral("hotkey: the desktop did not bind the shortcuts (its dialog was cancelled) — none of them works")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(bus.portal.closedSessions.size(), 1) << "the session of the refused bind is closed";

    // Asking again (a changed combination) binds once the desktop agrees.
    bus.portal.shortcuts = FakeDesktopPortal::Shortcuts::bind;
    ASSERT_TRUE(grabber.grab(3, 15, 10, QStringLiteral("Record")).ok);
    ASSERT_TRUE(waitUntil([&] { return grabber.reach() == ShortcutReach::everywhere; }));
}

// A Wayland desktop's grabber is made without waiting for the portal: shortcuts registered before it answers
// are bound once it has, and their presses arrive. Keys the desktop assigned other than those asked (its bind's
// answer, or later its ShortcutsChanged) are what the shortcut rows show; keys as asked are not repeated.
TEST(PortalShortcuts, ShortcutsRegisteredBeforeTheDesktopAnswersAreBoundAndItsOwnKeysAreKept)
{
    MIVO_PORTAL_NEEDS_BUS();
    PortalWaylandEnv wayland;
    struct Case {
        const char* what;
        const char* assigned; // the desktop's keys; empty: the ones asked for
        const char* shown;    // what desktopTrigger gives
    } cases[] = {{"keys as asked", "", ""}, {"other keys", "Super+R", "Super+R"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopPortalOnBus bus;
        bus.portal.shortcuts = FakeDesktopPortal::Shortcuts::bind;
        bus.portal.assignedTrigger = QString::fromLatin1(c.assigned);
        ASSERT_TRUE(bus.serve());
        const std::unique_ptr<GlobalKeyGrabber> grabber = GlobalKeyGrabber::forThisDesktop(nullptr, bus.service);
        HotKeyCenter center(grabber.get());
        int changes = 0;
        center.onReachChanged = [&] { ++changes; };
        int pressed = 0;
        ASSERT_TRUE(center.registerShortcut(KeyCombo{15, {2}}, HotKeyCenter::ID::record, [&] { ++pressed; }));
        EXPECT_EQ(center.reach(), ShortcutReach::waitingForDesktop);
        ASSERT_TRUE(waitUntil([&] { return center.reach() == ShortcutReach::everywhere; }));
        ASSERT_EQ(bus.portal.bindings.size(), 1);
        EXPECT_EQ(bus.portal.bindings.first().first().properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("ALT+r"));
        EXPECT_EQ(center.desktopTrigger(HotKeyCenter::ID::record), QString::fromLatin1(c.shown));
        bus.portal.activate(QStringLiteral("mivo-shortcut-3"));
        EXPECT_TRUE(waitUntil([&] { return pressed == 1; })) << "a press of a shortcut bound after the answer is lost";

        const int before = changes;
        bus.portal.changeTrigger(QStringLiteral("mivo-shortcut-3"), QStringLiteral("Ctrl+Alt+M"));
        ASSERT_TRUE(waitUntil([&] { return changes > before; })) << "the desktop's new keys are not told";
        EXPECT_EQ(center.desktopTrigger(HotKeyCenter::ID::record), QStringLiteral("Ctrl+Alt+M"));
        EXPECT_EQ(center.desktopTrigger(HotKeyCenter::ID::island), QString()) << "a shortcut not bound";
    }
}

TEST(PortalShortcuts, AWaylandDesktopUsesThePortalWhereOfferedAndSaysWhereX11GrabsReach)
{
    MIVO_PORTAL_NEEDS_BUS();
    std::unique_ptr<X11Session> session = x11Reachable() ? openSession() : nullptr;
    struct Case {
        const char* what;
        bool wayland;
        FakeDesktopPortal::Shortcuts portal;
        bool x11;
        ShortcutReach reach;
        bool usesPortal;
        const char* logged;
    };
    const Case cases[] = {
        {"wayland with the portal", true, FakeDesktopPortal::Shortcuts::bind, true, ShortcutReach::waitingForDesktop, true,
         "hotkey: shortcuts through the desktop's GlobalShortcuts portal (version 1)"},
        {"wayland without it, XWayland", true, FakeDesktopPortal::Shortcuts::absent, true, ShortcutReach::x11WindowsOnly, false,
         "hotkey: this Wayland desktop's portal offers no GlobalShortcuts — the X11 grabs under XWayland fire only while an "
         "X11 window has the focus, never while a Wayland window is in front"},
        {"wayland without either", true, FakeDesktopPortal::Shortcuts::absent, false, ShortcutReach::nowhere, false,
         "hotkey: this Wayland desktop's portal offers no GlobalShortcuts and there is no X server — no shortcut works"},
        {"x11 (the portal is not asked)", false, FakeDesktopPortal::Shortcuts::bind, true, ShortcutReach::everywhere, false, nullptr},
    };
    for (const Case& c : cases) {
        if (c.x11 && !session)
            continue;
        LogCapture log;
        PortalProcess bus(c.portal == FakeDesktopPortal::Shortcuts::bind ? QStringList{QStringLiteral("--shortcuts"), QStringLiteral("bind")}
                                                                         : QStringList{});
        ASSERT_TRUE(bus.ready) << c.what;
        std::optional<PortalWaylandEnv> wayland;
        std::optional<PortalX11Env> x11;
        if (c.wayland)
            wayland.emplace();
        else
            x11.emplace();
        const std::unique_ptr<GlobalKeyGrabber> grabber = GlobalKeyGrabber::forThisDesktop(c.x11 ? session.get() : nullptr, bus.service);
        if (c.wayland) {
            // The portal is asked without waiting: until it answers, the shortcuts wait for the desktop.
            EXPECT_EQ(grabber->reach(), ShortcutReach::waitingForDesktop) << c.what;
            bool known = false;
            grabber->onReachChanged = [&] { known = true; };
            EXPECT_TRUE(waitUntil([&] { return known; })) << c.what << ": the desktop's answer was not taken";
        }
        EXPECT_EQ(grabber->reach(), c.reach) << c.what;
        EXPECT_EQ(log.messages().contains(QStringLiteral("hotkey: shortcuts through the desktop's GlobalShortcuts portal (version 1)")),
                  c.usesPortal)
            << c.what;
        if (c.logged)
            EXPECT_TRUE(log.messages().contains(QString::fromUtf8(c.logged))) << c.what << "\n"
                                                                              << log.messages().join(QLatin1Char('\n')).toStdString();
    }
}

// A Wayland desktop without the portal: the shortcut accepted while the desktop's answer was awaited is grabbed
// through XWayland once it comes, and another X11 client holding its keys refuses it then. The refusal is logged
// as one at registration is, and the shortcut is reported and no longer registered.
TEST(PortalShortcuts, AGrabRefusedAfterTheDesktopsAnswerIsReportedAsTaken)
{
    MIVO_PORTAL_NEEDS_BUS();
    MIVO_NEEDS_X11();
    std::unique_ptr<X11Session> session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    X11TestClient other;
    ASSERT_TRUE(other.ok());
    // The other client holds Ctrl+Alt+Shift+W on the root window.
    const xcb_keycode_t w = other.keycode('w');
    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    xcb_grab_key(other.c(), 1, other.root(), mods, w, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    other.sync();

    LogCapture log;
    PortalProcess bus({});
    ASSERT_TRUE(bus.ready);
    PortalWaylandEnv wayland;
    const std::unique_ptr<GlobalKeyGrabber> grabber = GlobalKeyGrabber::forThisDesktop(session.get(), bus.service);
    HotKeyCenter center(grabber.get());
    std::vector<HotKeyCenter::ID> refused;
    bool refusedBeforeReach = false;
    center.onRefused = [&](HotKeyCenter::ID id) { refused.push_back(id); };
    bool known = false;
    center.onReachChanged = [&] {
        refusedBeforeReach = !refused.empty();
        known = true;
    };
    ASSERT_TRUE(center.registerShortcut(KeyCombo{13, {4 | 2 | 8}}, HotKeyCenter::ID::whiteboard, [] {}))
        << "kept while the desktop's answer is awaited";
    // Keys no other test or app of the session grabs (the display is shared with the tests beside this one).
    ASSERT_TRUE(center.registerShortcut(KeyCombo{38, {4 | 2 | 8}}, HotKeyCenter::ID::prompterPlay, [] {}));
    ASSERT_TRUE(waitUntil([&] { return known; })) << "the desktop's answer was not taken";
    EXPECT_EQ(center.reach(), ShortcutReach::x11WindowsOnly);
    EXPECT_EQ(refused, std::vector<HotKeyCenter::ID>{HotKeyCenter::ID::whiteboard});
    EXPECT_TRUE(refusedBeforeReach) << "the rows are refreshed at the answer and must see the refusal then";
    EXPECT_FALSE(center.registered(HotKeyCenter::ID::whiteboard));
    EXPECT_TRUE(center.registered(HotKeyCenter::ID::prompterPlay)) << "a shortcut whose keys are free stays";
    EXPECT_TRUE(log.messages().contains(QStringLiteral("hotkey Ctrl+Alt+Shift+W FAILED to register (X error 10)")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    center.unregisterAll();
}

TEST(PortalScreenshots, AFileAnswerIsReadAndRemovedACancelIsNoPicture)
{
    MIVO_PORTAL_NEEDS_BUS();
    QTemporaryDir folder;
    DesktopPortalOnBus bus;
    bus.portal.screenshot = FakeDesktopPortal::Screenshot::file;
    bus.portal.screenshotFolder = folder.path();
    bus.portal.screenshotImage = QImage(40, 20, QImage::Format_RGB32);
    bus.portal.screenshotImage.fill(Qt::red);
    ASSERT_TRUE(bus.serve());
    {
        PortalProcess offering({QStringLiteral("--screenshot"), QStringLiteral("file")});
        PortalProcess without({QStringLiteral("--shortcuts"), QStringLiteral("bind")});
        ASSERT_TRUE(offering.ready && without.ready);
        const auto offered = [](const QString& service) {
            QObject context;
            std::optional<bool> answer;
            PortalScreenshot::askOffered(&context, [&](bool offers) { answer = offers; }, service);
            EXPECT_FALSE(answer.has_value()) << "answered inside the call";
            waitUntil([&] { return answer.has_value(); });
            return answer;
        };
        EXPECT_EQ(offered(offering.service), std::optional<bool>(true));
        EXPECT_EQ(offered(without.service), std::optional<bool>(false)) << "a portal without the Screenshot interface";
    }

    QObject context;
    std::optional<PortalScreenshot::Result> got;
    PortalScreenshot::take(&context, [&](const PortalScreenshot::Result& r) { got = r; }, bus.service);
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->error.isEmpty()) << got->error.toStdString();
    EXPECT_EQ(got->image.size(), QSize(40, 20));
    EXPECT_EQ(got->image.pixelColor(5, 5), QColor(Qt::red));
    ASSERT_EQ(bus.portal.screenshotOptions.size(), 1);
    EXPECT_EQ(bus.portal.screenshotOptions.first().value(QStringLiteral("interactive")), QVariant(false));
    ASSERT_EQ(bus.portal.files.size(), 1);
    EXPECT_FALSE(QFile::exists(bus.portal.files.first())) << "the portal's file made for the request is removed";

    bus.portal.screenshot = FakeDesktopPortal::Screenshot::cancel;
    got.reset();
    PortalScreenshot::take(&context, [&](const PortalScreenshot::Result& r) { got = r; }, bus.service);
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->cancelled);
    EXPECT_TRUE(got->image.isNull());
    EXPECT_EQ(got->error, QStringLiteral("the desktop cancelled the screenshot"));

    bus.portal.stop();
    got.reset();
    PortalScreenshot::take(&context, [&](const PortalScreenshot::Result& r) { got = r; }, bus.service);
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->image.isNull());
    EXPECT_FALSE(got->error.isEmpty());
}

TEST(PortalScreenshots, TheIslandsScreenIsCutFromTheWholeDesktop)
{
    QImage desktop(400, 100, QImage::Format_RGB32); // two 1000x500 screens side by side, scaled 0.2
    desktop.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 400; ++x)
            desktop.setPixelColor(x, y, Qt::green);
    const QRect area(0, 0, 2000, 500);
    const QImage right = PortalScreenshot::cropToScreen(desktop, area, QRect(1000, 0, 1000, 500));
    EXPECT_EQ(right.size(), QSize(200, 100));
    EXPECT_EQ(right.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(PortalScreenshot::cropToScreen(desktop, area, QRect(0, 0, 1000, 500)).pixelColor(199, 99), QColor(Qt::blue));
    EXPECT_EQ(PortalScreenshot::cropToScreen(desktop, area, QRect(2500, 0, 100, 100)).size(), desktop.size())
        << "a screen outside the picture keeps the whole desktop";
}

TEST(PortalPermissions, AWaylandDesktopAsksForTheScreenAtTheFirstRecordingAndNoX11GrabIsRead)
{
    MIVO_PORTAL_NEEDS_BUS();
    PortalWaylandEnv wayland;
    for (const bool screenCast : {true, false}) {
        PortalProcess bus(screenCast ? QStringList{QStringLiteral("--screencast")} : QStringList{});
        ASSERT_TRUE(bus.ready);
        DesktopPermissionProbe probe(bus.service);
        // Read as the permission polls read it, off the main thread: the first read is the portal's answer.
        const auto offThread = [&](auto read) { return std::async(std::launch::async, read).get(); };
        EXPECT_EQ(offThread([&] { return probe.screenAskedAtRecording(); }), screenCast);
        EXPECT_EQ(probe.screenRecording(), screenCast ? DesktopGrant::granted : DesktopGrant::needed);
        const ScreenProbe answer = offThread([&] { return probe.probeScreen(); });
        EXPECT_TRUE(answer.wayland);
        EXPECT_EQ(answer.askedAtRecording, screenCast);
        EXPECT_FALSE(answer.blocked) << "an X server's refusal is never read on a Wayland desktop";
        EXPECT_EQ(answer.code, -1);
        EXPECT_EQ(answer.description,
                  screenCast ? QStringLiteral("this Wayland desktop asks for the screen through its ScreenCast portal at the first recording")
                             : QStringLiteral("this Wayland desktop's portal offers no ScreenCast, so nothing can record its screen"));
        EXPECT_EQ(probe.all().screenAskedAtRecording, screenCast);
    }
}

// The permissions are first read on the main thread at start-up, and a portal the bus starts on demand takes
// seconds to answer: that read never waits for it. The portal here is served by this very thread, so a read that
// waited would get no answer at all; a portal that offers no ScreenCast is taken at its word once it answers.
TEST(PortalPermissions, TheMainThreadNeverWaitsForThePortalsAnswer)
{
    MIVO_PORTAL_NEEDS_BUS();
    PortalWaylandEnv wayland;
    for (const bool screenCast : {true, false}) {
        SCOPED_TRACE(screenCast ? "the portal offers ScreenCast" : "the portal offers no ScreenCast");
        DesktopPortalOnBus bus;
        bus.portal.screenCast = screenCast;
        ASSERT_TRUE(bus.serve());
        DesktopPermissionProbe probe(bus.service);
        EXPECT_TRUE(probe.screenAskedAtRecording()) << "before its answer, a portal on the bus stands for one that shares the screen";
        ASSERT_TRUE(waitUntil([&] { return probe.screenAskedAtRecording() == screenCast; })) << "the portal's answer was not taken";
        EXPECT_EQ(probe.all().screenRecording, screenCast ? DesktopGrant::granted : DesktopGrant::needed);
        if (!screenCast) {
            bus.portal.screenCast = true;
            EXPECT_FALSE(probe.screenAskedAtRecording()) << "the portal is asked once: its answer is kept";
        }
    }
    DesktopPermissionProbe none(testService("NoPortalHere"));
    EXPECT_FALSE(none.screenAskedAtRecording()) << "no portal on the bus: nothing will ask for the screen";
}

// The desktop's chooser asked for several files starting in the documents folder: only files come back; a cancel
// is no files; a portal without the interface, or no portal at all, says so, so the tab shows its own dialog.
// Where a chooser starts, for the Files tab (Documents) and the whiteboard (its last picture's folder, Pictures):
// a folder the user picked from while it is there, else the user's XDG folder while it exists, else home.
TEST(FileChooserStart, ThePickedFolderThenTheXdgFolderThenHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString root = home.path();
    ScopedEnv homeEnv("HOME", root.toUtf8().constData());
    ScopedEnv config("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toUtf8().constData());
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.config")));
    QFile dirs(root + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    dirs.close();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Bilder")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/last")));
    const auto at = [](const QString& path) { return QUrl::fromLocalFile(path); };

    const struct {
        const char* what;
        QStandardPaths::StandardLocation kind;
        QString preferred;
        QString expected;
    } cases[] = {
        {"the folder picked from last", QStandardPaths::PicturesLocation, root + QStringLiteral("/last"), root + QStringLiteral("/last")},
        {"a picked folder since removed", QStandardPaths::PicturesLocation, root + QStringLiteral("/gone"), root + QStringLiteral("/Bilder")},
        {"nothing picked yet", QStandardPaths::PicturesLocation, {}, root + QStringLiteral("/Bilder")},
        {"an XDG folder that does not exist", QStandardPaths::DocumentsLocation, {}, root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileChooser::startFolder(c.kind, c.preferred), at(c.expected)) << c.what;
}

TEST(PortalFileChooser, SeveralFilesInTheFolderAskedForACancelAndNoChooser)
{
    MIVO_PORTAL_NEEDS_BUS();
    DesktopPortalOnBus bus;
    bus.portal.chooser = FakeDesktopPortal::Chooser::choose;
    bus.portal.chosenFiles = {QStringLiteral("file:///home/ada/Documents/Q3%20deck.pdf"),
                              QStringLiteral("file:///home/ada/Documents/notes.txt"), QStringLiteral("https://example.com/x")};
    ASSERT_TRUE(bus.serve());
    PortalFileChooser chooser(bus.service);
    QObject context;
    std::optional<FileChooser::Answer> got;
    const auto ask = [&](const FileChooser::Request& request) {
        got.reset();
        chooser.open(request, &context, [&](const FileChooser::Answer& a) { got = a; });
        EXPECT_FALSE(got.has_value()) << "never answered inside open";
        return waitUntil([&] { return got.has_value(); });
    };

    ASSERT_TRUE(ask({.title = {}, .acceptLabel = {}, .folder = QUrl::fromLocalFile(QStringLiteral("/home/ada/Documents"))}));
    EXPECT_FALSE(got->unavailable);
    EXPECT_EQ(got->files, (QList<QUrl>{QUrl(QStringLiteral("file:///home/ada/Documents/Q3%20deck.pdf")),
                                       QUrl(QStringLiteral("file:///home/ada/Documents/notes.txt"))}))
        << "an address that is no file is dropped";
    ASSERT_EQ(bus.portal.chooserOptions.size(), 1);
    const QVariantMap options = bus.portal.chooserOptions.first();
    EXPECT_EQ(options.value(QStringLiteral("multiple")), QVariant(true));
    EXPECT_EQ(options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/home/ada/Documents\0", 20));
    EXPECT_FALSE(options.contains(QStringLiteral("accept_label")));

    ASSERT_TRUE(ask({.title = QStringLiteral("These will be in every meeting's Files."), .acceptLabel = QStringLiteral("Pin")}));
    EXPECT_EQ(bus.portal.chooserTitles.last(), QStringLiteral("These will be in every meeting's Files."));
    EXPECT_EQ(bus.portal.chooserOptions.last().value(QStringLiteral("accept_label")), QVariant(QStringLiteral("Pin")));
    EXPECT_FALSE(bus.portal.chooserOptions.last().contains(QStringLiteral("current_folder")));

    bus.portal.chooser = FakeDesktopPortal::Chooser::cancel;
    ASSERT_TRUE(ask({}));
    EXPECT_FALSE(got->unavailable);
    EXPECT_TRUE(got->files.isEmpty());

    bus.portal.chooser = FakeDesktopPortal::Chooser::absent;
    ASSERT_TRUE(ask({}));
    EXPECT_TRUE(got->unavailable) << "a portal without a chooser";

    PortalFileChooser nobody(testService("NoPortalHere"));
    got.reset();
    nobody.open({}, &context, [&](const FileChooser::Answer& a) { got = a; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->unavailable) << "no portal at all";
}
