// Call detection on the test session's real servers: a recording client on the private sound server that claims
// to be a call client's binary makes the running model react (the start line, the meeting, the notice or the
// take, the end line after the grace); and a window's accessibility tree on the session's accessibility bus gives
// the page-presence answers.
#include "capture/CallDetector.h"
#include "services/DesktopCallDetection.h"
#include "support/LogCapture.h"
#include "doubles/FixtureAppModel.h"
#include "platform/PulseAudio.h"
#include "SoundFixture.h"
#include "support/FrozenSoundServer.h"
#include "support/SpinUntil.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

CallDetector::Platform soundOnly()
{
    CallDetector::Platform p;
    p.audio = std::make_shared<PulseAudioClientList>();
    p.processes = std::make_shared<ProcProcessTable>();
    p.ownPid = QCoreApplication::applicationPid();
    return p;
}

// A recording client that says it is the given binary.
std::unique_ptr<QProcess> recorder(const QString& binary)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.process.binary=") + binary);
    p->setProcessEnvironment(env);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QStringLiteral("parec"), {});
    return p;
}

bool logged(const LogCapture& log, const QString& prefix)
{
    for (const QString& line : log.messages())
        if (line.startsWith(prefix))
            return true;
    return false;
}

} // namespace

TEST(CallDetectorSessionTest, ARecordingClientClaimingZoomIsACallTheModelReactsTo)
{
    if (!PulseAudioServer::available() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        GTEST_SKIP() << "no sound server or no parec in this session";
    LogCapture log;
    FixtureAppModel::Options options;
    options.makeCalls = [] { return std::make_unique<DesktopCallDetection>(soundOnly()); };
    FixtureAppModel f(options);
    Settings s = f->settings();
    s.autoRecordMeetings = false;
    f->setSettings(s);
    f->start();

    // Automatic recording off: the notice.
    auto client = recorder(QStringLiteral("zoom"));
    ASSERT_TRUE(client->waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return f->calls().current().has_value(); }, 10000));
    EXPECT_TRUE(log.contains(QStringLiteral("call: Zoom started (us.zoom.xos)")));
    ASSERT_TRUE(f->callResponder().detectedMeeting());
    EXPECT_TRUE(f->callResponder().detectedMeeting()->title().startsWith(QStringLiteral("Zoom call · ")));
    EXPECT_EQ(f->island().notice(), QStringLiteral("In a Zoom call"));
    EXPECT_TRUE(log.contains(QStringLiteral("notice: In a Zoom call (4s)")));
    EXPECT_EQ(f.capture->starts, 0);

    client->kill();
    client->waitForFinished();
    ASSERT_TRUE(spinUntil([&] { return !f->calls().current().has_value(); }, 15000));
    EXPECT_TRUE(logged(log, QStringLiteral("call: ended after 6s of silence")) ||
                logged(log, QStringLiteral("call: ended after 7s of silence")));
    EXPECT_FALSE(f->callResponder().detectedMeeting());

    // Automatic recording on: the take is asked for through the model's recording entry.
    s.autoRecordMeetings = true;
    f->setSettings(s);
    client = recorder(QStringLiteral("zoom"));
    ASSERT_TRUE(client->waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return f.capture->starts == 1; }, 10000));
    EXPECT_EQ(f->captureSession()->call(), f->calls().current());
    client->kill();
    client->waitForFinished();
    f->stop();
}

// The sound server crashes in the middle of a call and comes back: the call outlives the server's absence (an
// unreadable server is no silence), ends by its grace once the server lists no client, and a new client on the
// new server is a call again.
TEST(CallDetectorSessionTest, ACallOutlivesASoundServerRestartAndDetectionGoesOnAfterIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        GTEST_SKIP() << "no parec in this session";
    SoundFixture::PrivatePulse pulse;
    if (!pulse.ready())
        GTEST_SKIP() << "no PulseAudio daemon could be started for the test: " << pulse.why().toStdString();
    LogCapture log;
    CallDetector detector(soundOnly());
    detector.start();
    auto client = recorder(QStringLiteral("zoom"));
    ASSERT_TRUE(client->waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return detector.current().has_value(); }, 10000));

    pulse.kill(); // its clients go with it
    client->waitForFinished();
    EXPECT_FALSE(spinUntil([&] { return !detector.current().has_value(); }, 8000))
        << "the call ended while the sound server could not be read";

    ASSERT_TRUE(pulse.launch()) << pulse.why().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !detector.current().has_value(); }, 10000)) << "the new server was never read";
    EXPECT_TRUE(logged(log, QStringLiteral("call: ended after ")));

    client = recorder(QStringLiteral("zoom"));
    ASSERT_TRUE(client->waitForStarted());
    EXPECT_TRUE(spinUntil([&] { return detector.current().has_value(); }, 10000)) << "no call found on the new server";
    client->kill();
    client->waitForFinished();
    detector.stop();
}

TEST(CallDetectorSessionTest, AWindowsAccessibilityTreeGivesThePresenceAnswers)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server in this session";
    AccessibilitySwitch a11y;
    if (!a11y.enable())
        GTEST_SKIP() << "no accessibility bus in this session";
    QThreadPool worker; // the trees are read off the main thread, as the detector reads them
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    auto tree = std::make_shared<AtspiAccessibility>();

    struct Case {
        QStringList buttons;
        CallDetector::BrowserPresence presence;
    } cases[] = {
        {{QStringLiteral("Mute"), QStringLiteral("Leave call")}, CallDetector::BrowserPresence::inCall},
        {{QStringLiteral("Ask to join")}, CallDetector::BrowserPresence::waiting},
        {{QStringLiteral("Settings")}, CallDetector::BrowserPresence::unknown},
    };
    for (const Case& c : cases) {
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        window.setProcessEnvironment(env);
        window.start(TestPaths::callPageWindow(), c.buttons);
        ASSERT_TRUE(window.waitForStarted());
        const qint64 pid = window.processId();
        // The window registers its tree a moment after it starts: ask until it has published its buttons.
        CallDetector::BrowserPresence got = CallDetector::BrowserPresence::unknown;
        bool published = false;
        spinUntil([&] {
            auto answer = QtConcurrent::run(&worker, [&] {
                const auto windows = tree->windows(pid);
                return std::pair{windows && !windows->empty(), CallDetector::browserPresence(*tree, pid)};
            });
            while (!answer.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            published = answer.result().first;
            got = answer.result().second;
            return published && (got == c.presence || c.presence == CallDetector::BrowserPresence::unknown);
        }, 15000);
        EXPECT_TRUE(published) << c.buttons.join(',').toStdString();
        EXPECT_EQ(got, c.presence) << c.buttons.join(',').toStdString();
        window.kill();
        window.waitForFinished();
    }
    QtConcurrent::run(&worker, [&] { tree.reset(); }).waitForFinished();
}

TEST(CallDetectorSessionTest, AFrozenSoundServerStallsNeitherTheWorkerNorTheMainThreadAndIsLoggedOnce)
{
    FrozenSoundServer server;
    ASSERT_TRUE(server.ok());
    LogCapture log;
    // Short waits, and a new try after every pause: each poll then meets the frozen server afresh.
    FrozenSoundServer::Pointed pointed(server, 300, 600);
    CallDetector detector(soundOnly());

    // The worker's polls come back one after another, each having tried the server.
    int polls = 0;
    bool pollDone = true;
    const bool worked = spinUntil([&] {
        if (pollDone) {
            pollDone = false;
            detector.pollNow([&] {
                ++polls;
                pollDone = true;
            });
        }
        return polls >= 3 && server.accepted() >= 2;
    }, 20000);
    EXPECT_TRUE(worked) << polls << " poll(s) came back; the server saw " << server.accepted() << " connection(s)";
    EXPECT_FALSE(detector.current().has_value());

    // The main thread's own questions come back too, whether a try is under way or the pause refuses at once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(PulseAudioServer::hasInput());
        EXPECT_FALSE(PulseAudioServer().defaultInput().has_value());
    }
    EXPECT_TRUE(PulseLoop::stalled());

    QStringList stalls;
    for (const QString& line : log.messages())
        if (line.startsWith(QStringLiteral("capture: the sound server stopped answering")))
            stalls.append(line);
    EXPECT_EQ(stalls.size(), 1) << stalls.join(QLatin1Char('\n')).toStdString();
}
