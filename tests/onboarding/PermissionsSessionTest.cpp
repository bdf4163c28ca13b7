// The real desktop probes inside the test session (Xvfb, PulseAudio with a null source, the AT-SPI bus, and
// Evolution Data Server when installed), read through the application's own watcher.
#include "core/PermissionWatch.h"
#include "core/SingleInstance.h"
#include "base/AppVariant.h"
#include "base/TimeSource.h"
#include "platform/UserDefaults.h"
#include "platform/Accessibility.h"
#include "platform/PermissionProbe.h"
#include "platform/PulseAudio.h"
#include "platform/X11Screen.h"
#include "support/FrozenSoundServer.h"
#include "support/SpinUntil.h"
#include "support/MivoLaunch.h"
#include "support/X11InputLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

using Kind = Permissions::Kind;
using State = Permissions::State;

// Runs only where an X server answers. The state and the grab are two separate calls, and both
// must agree: screenRecording() says granted, and probeScreen() backs it with code 0, at least one
// display and no block.
TEST(PermissionsSession, AnXServerGrantsScreenGrabsAndTheProbeSeesItsMonitors)
{
    if (!X11ScreenSource::available())
        GTEST_SKIP() << "no X server in this session";
    DesktopPermissionProbe probe;
    EXPECT_EQ(probe.screenRecording(), DesktopGrant::granted);
    const ScreenProbe screen = probe.probeScreen();
    EXPECT_EQ(screen.code, 0) << screen.description.toStdString();
    EXPECT_GE(screen.displays, 1);
    EXPECT_FALSE(screen.blocked);
}

TEST(PermissionsSession, WithoutAnXServerScreenRecordingIsNeeded)
{
    // DISPLAY belongs to the whole process, so the old value is kept and written back at the end.
    // The checks in between are EXPECTs for that reason: an ASSERT would return early, and later
    // tests would not find their X server.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":97531");
    DesktopPermissionProbe probe;
    EXPECT_EQ(probe.screenRecording(), DesktopGrant::needed);
    // A grab that cannot be made reports -1, where the working grab of the test above reports 0.
    EXPECT_EQ(probe.probeScreen().code, -1);
    qputenv("DISPLAY", display);
}

TEST(PermissionsSession, TheSoundServersSourceGrantsTheMicrophoneAndAGoneServerDoesNot)
{
    if (!PulseAudioServer::available())
        GTEST_SKIP() << "no sound server in this session";
    {
        // This probe lives in a scope of its own, so the connection it holds is gone before
        // PULSE_SERVER changes and cannot answer for the missing server below.
        DesktopPermissionProbe probe;
        EXPECT_EQ(probe.microphone(), DesktopGrant::granted);
        EXPECT_EQ(probe.microphone(), DesktopGrant::granted) << "the held connection answers the next poll";
    }
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    // A new probe holds no connection, so its first read has to use the changed address. The same
    // probe is asked again once the address is back: one failed connection must not become its
    // lasting answer.
    DesktopPermissionProbe probe;
    EXPECT_EQ(probe.microphone(), DesktopGrant::needed) << "a server that does not answer gives no microphone";
    qputenv("PULSE_SERVER", server);
    EXPECT_EQ(probe.microphone(), DesktopGrant::granted) << "and it counts again once it answers";
}

TEST(PermissionsSession, AMicrophoneRequestToAFrozenSoundServerReturnsAtOnceAndItsAnswerLandsLater)
{
    FrozenSoundServer server;
    ASSERT_TRUE(server.ok());
    FrozenSoundServer::Pointed pointed(server, 300, 600);
    // The defaults and the list of panes are declared before permissions and so outlive it, which
    // the reference captured by openPane relies on.
    MemoryUserDefaults defaults;
    std::vector<SystemSettings::Pane> panes;
    Permissions::Options options;
    options.openPane = [&](SystemSettings::Pane pane) { panes.push_back(pane); };
    Permissions permissions(std::make_unique<DesktopPermissionProbe>(), defaults, std::move(options));

    // No read has been made yet, so the microphone is needed, not denied, and the request has to
    // ask the desktop before it may open a page. The checks pin the order: the call returns,
    // reading() is true, and the page comes later through the event loop.
    permissions.request(Kind::microphone);
    EXPECT_TRUE(panes.empty()) << "the click waited for the sound server";
    EXPECT_TRUE(permissions.reading());
    ASSERT_TRUE(spinUntil([&] { return !panes.empty(); }, 20000)) << "the answer never landed";
    EXPECT_EQ(panes.front(), SystemSettings::Pane::microphone);
    EXPECT_EQ(permissions.state(Kind::microphone), State::needed);
    // Without this count the test would also pass if the probe gave up before it reached the
    // server.
    EXPECT_GE(server.accepted(), 1) << "the frozen server was asked";
}

TEST(PermissionsSession, AccessibilityFollowsTheBusSwitch)
{
    DesktopPermissionProbe probe;
    // An empty value means there is no accessibility bus, which is not the same as a switch that
    // is off. The probe folds both into needed: empty gives needed, false gives needed, true gives
    // granted.
    const std::optional<bool> now = AccessibilitySwitch::current();
    if (!now) {
        EXPECT_EQ(probe.accessibility(), DesktopGrant::needed) << "no accessibility bus: nothing to switch on";
        GTEST_SKIP() << "no accessibility bus in this session";
    }
    EXPECT_EQ(probe.accessibility(), *now ? DesktopGrant::granted : DesktopGrant::needed);
    // Switched on as the call detector does (and put back as it found it afterwards).
    AccessibilitySwitch on;
    ASSERT_TRUE(on.enable());
    EXPECT_EQ(probe.accessibility(), DesktopGrant::granted);
    EXPECT_TRUE(probe.turnOnAccessibility()) << "asking while it is on answers on";
}

namespace {
// Sets the session's accessibility switch as the desktop's settings would (another client of the launcher).
bool setAccessibility(bool on)
{
    // Goes to the bus directly instead of through AccessibilitySwitch, so that the change counts
    // as somebody else's. The call blocks for at most 2000 ms; an error or a timeout is no
    // ReplyMessage and gives false, which callers can assert on.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set expects its third argument as a D-Bus variant. A bare bool would be sent with the
    // signature ssb instead of ssv.
    call.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(on))});
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}
} // namespace

TEST(PermissionsSession, TheAccessibilitySwitchIsPutBackOnlyWhenItWasOursAndNobodyChangedItSince)
{
    const std::optional<bool> initial = AccessibilitySwitch::current();
    if (!initial)
        GTEST_SKIP() << "no accessibility bus in this session";
    enum class Meanwhile { nothing, userSwitchesItOffAndOn, userAsksForAccessibility };
    struct Case {
        const char* what;
        bool onBefore;
        Meanwhile meanwhile;
        // Also gives the expected ownership: a setting that will be left on is not ours, so
        // ownsTheSetting() must equal !onAfter just before restore(). In the first row the switch
        // is owned and goes back off; in the last it was on already, is not owned and stays on.
        bool onAfter;
    } cases[] = {
        {"off, turned on here, untouched: off again", false, Meanwhile::nothing, false},
        {"off, turned on here, switched off and on by the user: left on", false, Meanwhile::userSwitchesItOffAndOn, true},
        {"off, turned on here, then the user asked for accessibility: left on", false, Meanwhile::userAsksForAccessibility, true},
        {"on already: left on", true, Meanwhile::nothing, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setAccessibility(c.onBefore)) << c.what;
        AccessibilitySwitch sw;
        ASSERT_TRUE(sw.enable()) << c.what;
        ASSERT_EQ(AccessibilitySwitch::current(), std::optional<bool>(true)) << c.what;
        switch (c.meanwhile) {
        case Meanwhile::nothing: break;
        case Meanwhile::userSwitchesItOffAndOn:
            // Off and then on ends at the value enable() had set, so the value alone cannot show
            // that the user stepped in. Only the change notices can, hence the wait for the
            // ownership to go.
            ASSERT_TRUE(setAccessibility(false));
            ASSERT_TRUE(setAccessibility(true));
            // The launcher's change notices reach the switch through the event loop.
            EXPECT_TRUE(spinUntil([&] { return !sw.ownsTheSetting(); })) << c.what;
            break;
        // turnOn() is static and knows nothing of sw, yet sw must have given up its ownership by
        // the next check, with no turn of the event loop in between.
        case Meanwhile::userAsksForAccessibility: ASSERT_TRUE(AccessibilitySwitch::turnOn()); break;
        }
        EXPECT_EQ(sw.ownsTheSetting(), !c.onAfter) << c.what;
        sw.restore(); // what the call detector's stop does at quit
        EXPECT_EQ(AccessibilitySwitch::current(), std::optional<bool>(c.onAfter)) << c.what;
    }
    // The last row leaves the switch on, so the value found at the beginning is written back for
    // whatever else uses this session.
    setAccessibility(*initial);
}

TEST(PermissionsSession, TheStandardWatcherReadsTheWholeSession)
{
    if (!X11ScreenSource::available() || !PulseAudioServer::available())
        GTEST_SKIP() << "this session has no X server or no sound server";
    std::unique_ptr<PermissionWatch> watch = PermissionWatch::standard();
    Permissions& p = *watch->watcher();
    // The states are checked straight after this call, so start() has to finish its first read
    // before it returns.
    watch->start();
    EXPECT_EQ(p.state(Kind::screenRecording), State::granted);
    EXPECT_EQ(p.state(Kind::microphone), State::granted);
    EXPECT_TRUE(watch->mayCaptureScreen());
    // What calendar and contacts answer depends on the services of the session, so they are
    // checked only where the environment announces them.
    if (qEnvironmentVariableIsSet("MIVO_TEST_EDS")) {
        EXPECT_EQ(p.state(Kind::calendar), State::granted) << "the session's source registry answers";
        EXPECT_EQ(p.state(Kind::contacts), State::granted);
    }
    // The screen-recording request on a grab that works: the check says yes, nothing is flagged.
    p.request(Kind::screenRecording);
    // A fixed number of passes, each of at most 20 ms: the expected result is that no flag
    // changes, which leaves no condition to wait for.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(p.screenRecordingBlocked());
    EXPECT_FALSE(p.screenRecordingNeedsRelaunch());
    watch->stop();
}

TEST(PermissionsSession, RelaunchGivesUpTheSingleInstanceNameBeforeTheNewCopyStarts)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus";
    X11InputLock lock; // the tests that launch Mivo hold it while their copy owns the name
    SingleInstance instance({AppVariant::bundleIdentifier(), {}, 1000});
    if (instance.claim() != SingleInstance::Role::primary)
        GTEST_SKIP() << "another Mivo of this session holds the name";
    // Asks the bus itself and not SingleInstance, so the test sees the name as another process
    // would.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(bus->isServiceRegistered(AppVariant::bundleIdentifier()).value());

    ScopedVirtualTime time;
    // The standard options bring the real release of the name. Only the launch and the quit are
    // replaced, as the real ones would start a process and end the test.
    Permissions::Options options = PermissionWatch::standardOptions();
    std::optional<bool> nameHeldAtLaunch;
    int quits = 0;
    // Looks at the bus at the very moment the new copy would start. The optional keeps "never
    // launched" apart from "launched with the name free". Returning false for any program but our
    // own would count as a failed launch, and the quit expected below would not come.
    options.startDetached = [&](const QString& program, const QStringList&) {
        nameHeldAtLaunch = bus->isServiceRegistered(AppVariant::bundleIdentifier()).value();
        return program == QCoreApplication::applicationFilePath();
    };
    options.quit = [&] { ++quits; };
    MemoryUserDefaults defaults;
    Permissions permissions(std::make_unique<DesktopPermissionProbe>(), defaults, std::move(options));
    permissions.restart();
    ASSERT_TRUE(nameHeldAtLaunch.has_value());
    EXPECT_FALSE(*nameHeldAtLaunch) << "the new copy must find the name free, or it would hand over and exit";
    // The quit follows the launch by 400 ms, which the virtual clock skips without waiting.
    time.clock.advance(400);
    EXPECT_EQ(quits, 1);
}

TEST(PermissionsSession, TheApplicationReadsThePermissionsAtLaunchAndLogsThem)
{
    const QString binary = MivoLaunch::binary();
    if (!QFileInfo::exists(binary))
        GTEST_SKIP() << "the Mivo executable is not built at " << binary.toStdString();
    if (!X11ScreenSource::available() || !PulseAudioServer::available() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "this session has no X server, sound server or bus";
    X11InputLock lock; // the running Mivo grabs its shortcuts on the shared X server (and holds the app's bus name)
    MivoLaunch launch;
    const QProcessEnvironment& env = launch.env;
    const QString& log = launch.log;
    auto text = [&] { return launch.logText(); };
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(binary, {});
    ASSERT_TRUE(app.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The first permissions line shows that the launch read is done. The log is looked at every 50
    // ms for up to 15 seconds; running out of time does not fail here, but in the last check,
    // which prints the log.
    while (!text().contains(QStringLiteral("permissions: calendar=")) && clock.elapsed() < 15000)
        QThread::msleep(50);
    ::kill(pid_t(app.processId()), SIGTERM);
    app.waitForFinished(15000);
    const QString logged = text();
    // Only these two states are certain, because the test skips without an X server or a sound
    // server. The others depend on the session and are not compared.
    EXPECT_TRUE(logged.contains(QStringLiteral("screen=granted mic=granted"))) << logged.toStdString();
}
