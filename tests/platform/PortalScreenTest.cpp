// The ScreenCast portal as the screen source talks to it, against a portal of the test's own on the session bus
// (another bus name, its own connection): requests answered through Request::Response on the handle path, a
// dismissed chooser, a desktop that fails, one that never answers, a chooser that answers late while the event loop
// goes on, a share given up while the chooser is open, and the restore token kept owner-only and handed back on
// the next share. The real portal with PipeWire frames is WaylandScreenTest.
#include "platform/PortalRequest.h"
#include "platform/DesktopSession.h"
#include "platform/PortalScreen.h"
#include "platform/SharedStream.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include "capture/SoundFixture.h"
#include <gtest/gtest.h>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test's portal's bus name, of this process alone: ctest runs the tests of this file side by side.
const QString kFakeService = QStringLiteral("org.mivo.TestScreenCast.p%1").arg(QCoreApplication::applicationPid());

// An a{sv} argument as a virtual object receives it (still marshalled).
QVariantMap optionsOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// A ScreenCast portal that answers each request with the code set for its method.
class FakeScreenCastPortal final : public QDBusVirtualObject {
public:
    explicit FakeScreenCastPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    std::map<QString, unsigned> codes;          // method → Response code (0 when unset)
    std::set<QString> silent;                   // methods whose Response never comes
    std::map<QString, int> lateMs;              // methods whose Response comes this much later (a user choosing)
    std::vector<QString> closedRequests;        // requests withdrawn before their answer
    QString returnedHandle;                     // a handle other than the expected one (an older portal)
    std::vector<QVariantMap> selectOptions;     // what each SelectSources was asked
    std::vector<QString> calls;
    std::vector<QString> closedSessions;
    int tokenNumber = 0;
    // Shares a screen: Start names a stream, and OpenPipeWireRemote hands over one end of a socket whose other end
    // never says a word (a stream that sends no picture, as a desktop whose screen stands still).
    bool sharesAStream = false;
    int closeLateMs = 0;                        // a session's Close is answered this much later
    std::vector<QString> events;                // "close answered" and "CreateSession", in the order they came
    ~FakeScreenCastPortal() override
    {
        for (int fd : m_peers)
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString method = message.member();
        calls.push_back(method);
        if (method == QLatin1String("Close")) { // a session's, or a waiting request's
            const bool session = message.interface() == QLatin1String("org.freedesktop.portal.Session");
            (session ? closedSessions : closedRequests).push_back(message.path());
            if (session && closeLateMs > 0) {
                QTimer::singleShot(closeLateMs, [this, bus = m_bus, reply = message.createReply()] {
                    events.push_back(QStringLiteral("close answered"));
                    bus.send(reply);
                });
            } else {
                if (session)
                    events.push_back(QStringLiteral("close answered"));
                connection.send(message.createReply());
            }
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(3u))));
            return true;
        }
        if (method == QLatin1String("OpenPipeWireRemote") && sharesAStream) {
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
                return false;
            m_peers.push_back(fds[1]);
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[0]))));
            ::close(fds[0]);
            return true;
        }
        if (method == QLatin1String("OpenPipeWireRemote")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no PipeWire here")));
            return true;
        }
        if (message.arguments().isEmpty())
            return false;
        const QVariantMap options = optionsOf(message.arguments().constLast());
        if (method == QLatin1String("SelectSources"))
            selectOptions.push_back(options);
        const QString handle = returnedHandle.isEmpty()
            ? PortalRequest::handlePath(message.service(), options.value(QStringLiteral("handle_token")).toString())
            : returnedHandle;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        if (silent.count(method))
            return true;
        QVariantMap results;
        if (method == QLatin1String("CreateSession"))
            events.push_back(method);
        if (method == QLatin1String("Start") && sharesAStream)
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<SharedStream>{{44, {}}}));
        if (method == QLatin1String("CreateSession"))
            results.insert(QStringLiteral("session_handle"), QStringLiteral("/org/freedesktop/portal/desktop/session/test/s1"));
        if (method == QLatin1String("Start"))
            results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++tokenNumber));
        QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << (codes.count(method) ? codes.at(method) : 0u) << results;
        if (lateMs.count(method)) {
            QTimer::singleShot(lateMs.at(method), [bus = m_bus, response] { bus.send(response); });
        } else if (returnedHandle.isEmpty()) {
            connection.send(response);
        } else {
            // An older portal: the caller learns the handle from the reply, and the user answers a moment later.
            QTimer::singleShot(200, [bus = m_bus, response] { bus.send(response); });
        }
        return true;
    }

private:
    QDBusConnection m_bus;
    std::vector<int> m_peers;
};

class PortalScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        qDBusRegisterMetaType<SharedStream>();
        qDBusRegisterMetaType<QList<SharedStream>>();
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-screencast")));
        ASSERT_TRUE(portalBus->isConnected());
        portal = std::make_unique<FakeScreenCastPortal>(*portalBus);
        ASSERT_TRUE(portalBus->registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get(),
                                                     QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus->registerService(kFakeService));
    }
    void TearDown() override
    {
        if (portalBus) {
            portalBus->unregisterService(kFakeService);
            portalBus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
        }
        portal.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screencast"));
    }

    std::unique_ptr<PortalScreenSource> source(int answerTimeoutMs = 10'000)
    {
        PortalScreenSource::Options options;
        options.firstFrameTimeoutMs = 300;
        options.service = kFakeService;
        options.tokenFile = home.filePath(QStringLiteral("state/Mivo/portal/screencast-token"));
        options.answerTimeoutMs = answerTimeoutMs;
        options.listing = nullptr;
        return std::make_unique<PortalScreenSource>(std::move(options));
    }
    // Asks `screens` to share and waits for its answer with the event loop turning.
    static std::optional<ScreenShare> shareAnswer(PortalScreenSource& screens, int waitMs = 15'000)
    {
        std::optional<ScreenShare> answer;
        screens.share({}, [&](const ScreenShare& a) { answer = a; });
        SoundFixture::waitUntil([&] { return answer.has_value(); }, waitMs);
        return answer;
    }
    // The share's and then the grab's outcome: "refused", or the failure's message.
    QString grabOutcome(PortalScreenSource& screens)
    {
        ScreenGrabOptions options;
        options.width = 640;
        options.height = 360;
        if (!shareAnswer(screens))
            return QStringLiteral("no answer to the share");
        try {
            (void)screens.grab(options, {});
            return QStringLiteral("started");
        } catch (const ScreenGrabRefused&) {
            return QStringLiteral("refused");
        } catch (const MivoError& error) {
            return error.message();
        }
    }

    QTemporaryDir home;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<FakeScreenCastPortal> portal;
};

TEST(PortalRequestRules, TheHandlePathIsBuiltFromTheCallersNameAndTheToken)
{
    EXPECT_EQ(PortalRequest::handlePath(QStringLiteral(":1.42"), QStringLiteral("mivo7")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/mivo7"));
    EXPECT_NE(PortalRequest::newToken(), PortalRequest::newToken());
}

TEST_F(PortalScreenTest, ADismissedChooserIsARefusalAndTheSessionIsClosed)
{
    struct Case {
        const char* method;
        unsigned code;
        const char* outcome;
    } cases[] = {
        {"SelectSources", 1, "refused"},
        {"Start", 1, "refused"},
        {"Start", 2, "The desktop could not share the screen (it answered 2)."},
        {"CreateSession", 2, "The desktop could not share the screen (it answered 2)."},
    };
    for (const Case& c : cases) {
        portal->codes = {{QString::fromLatin1(c.method), c.code}};
        portal->closedSessions.clear();
        auto screens = source();
        EXPECT_EQ(grabOutcome(*screens), QString::fromLatin1(c.outcome)) << c.method << " answered " << c.code;
        if (QLatin1String(c.method) != QLatin1String("CreateSession"))
            EXPECT_TRUE(SoundFixture::waitUntil([&] { return portal->closedSessions.size() == 1; }, 5000))
                << "the half-made session stays open after " << c.method;
        EXPECT_TRUE(screens->restoreToken().isEmpty()) << "a token was kept from a share that did not start";
    }
}

TEST_F(PortalScreenTest, TheRestoreTokenIsKeptOwnerOnlyAndHandedBackOnTheNextShare)
{
    auto screens = source();
    // The share starts; this portal names no stream to hand over, so the grab fails after the token came back.
    EXPECT_EQ(grabOutcome(*screens), QStringLiteral("The desktop shared no screen."));
    ASSERT_EQ(portal->selectOptions.size(), 1u);
    const QVariantMap first = portal->selectOptions[0];
    EXPECT_FALSE(first.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(first.value(QStringLiteral("types")).toUInt(), 1u) << "not one monitor";
    EXPECT_EQ(first.value(QStringLiteral("multiple")).toBool(), false);
    EXPECT_EQ(first.value(QStringLiteral("cursor_mode")).toUInt(), 2u) << "the pointer is not drawn in";
    EXPECT_EQ(first.value(QStringLiteral("persist_mode")).toUInt(), 2u) << "the choice is not kept until revoked";

    EXPECT_EQ(screens->restoreToken(), QStringLiteral("token-1"));
    const QString file = home.filePath(QStringLiteral("state/Mivo/portal/screencast-token"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second share (a new source, as after a relaunch) passes the kept token and keeps the new one.
    auto again = source();
    (void)grabOutcome(*again);
    ASSERT_EQ(portal->selectOptions.size(), 2u);
    EXPECT_EQ(portal->selectOptions[1].value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
    EXPECT_EQ(again->restoreToken(), QStringLiteral("token-2"));
}

TEST_F(PortalScreenTest, AnAnswerOnAnotherHandleIsFollowedAndADesktopThatNeverAnswersTimesOut)
{
    // An older portal makes its own handle path and returns it: the answer is taken there.
    portal->returnedHandle = QStringLiteral("/org/freedesktop/portal/desktop/request/other/r1");
    std::optional<PortalRequest::Answer> followed;
    QObject context;
    PortalRequest::Call call{kFakeService, QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("CreateSession")};
    call.timeoutMs = 10'000;
    PortalRequest::start(call, &context, [&](const PortalRequest::Answer& a) { followed = a; });
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return followed.has_value(); }, 15'000));
    EXPECT_TRUE(followed->succeeded()) << followed->error.toStdString();
    EXPECT_FALSE(followed->results.value(QStringLiteral("session_handle")).toString().isEmpty());

    portal->returnedHandle.clear();
    portal->silent = {QStringLiteral("Start")};
    auto screens = source(1'500);
    EXPECT_EQ(grabOutcome(*screens), QStringLiteral("The desktop could not share the screen (the desktop did not answer Start within 1 s)."));
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return std::count(portal->calls.begin(), portal->calls.end(), QStringLiteral("Close")) == 2; }, 5000))
        << "the waiting request and the session are not both withdrawn";
}

// The chooser can stay open for minutes: meanwhile the window's event loop goes on (here a timer keeps firing),
// and the share answers when the user has chosen.
TEST_F(PortalScreenTest, AChooserThatAnswersLateLeavesTheEventLoopRunning)
{
    portal->lateMs = {{QStringLiteral("Start"), 1500}};
    auto screens = source();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    std::optional<ScreenShare> answer;
    screens->share({}, [&](const ScreenShare& a) { answer = a; });
    EXPECT_FALSE(answer.has_value()) << "the share was answered inside the call, before the desktop could";
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return answer.has_value(); }, 15'000));
    EXPECT_GE(ticks, 5) << "the event loop stood still while the chooser was open";
    // This portal names no stream in its answer: the share fails after the late Start, which was taken.
    EXPECT_EQ(answer->outcome, ScreenShare::Outcome::failed);
    EXPECT_EQ(answer->message, QStringLiteral("The desktop shared no screen.")) << answer->message.toStdString();
    EXPECT_EQ(screens->restoreToken(), QStringLiteral("token-1"));
}

// The user stops (or quits) while the chooser is open: the waiting request and the half-made session are closed,
// a share given up answers "withdrawn", and the grab that would follow starts nothing. A source destroyed while
// waiting tells nobody and closes the same.
TEST_F(PortalScreenTest, AShareGivenUpWhileTheChooserIsOpenClosesWhatTheDesktopOpened)
{
    portal->silent = {QStringLiteral("Start")};
    auto screens = source();
    std::optional<ScreenShare> answer;
    screens->share({}, [&](const ScreenShare& a) { answer = a; });
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return std::count(portal->calls.begin(), portal->calls.end(), QStringLiteral("Start")) == 1; }, 15'000));
    screens->withdrawShare();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->outcome, ScreenShare::Outcome::withdrawn);
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return portal->closedRequests.size() == 1 && portal->closedSessions.size() == 1; }, 5000))
        << "the chooser's request or the session stays open";
    EXPECT_THROW((void)screens->grab({}, {}), MivoError);

    portal->closedRequests.clear();
    portal->closedSessions.clear();
    bool told = false;
    screens->share({}, [&](const ScreenShare&) { told = true; });
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return std::count(portal->calls.begin(), portal->calls.end(), QStringLiteral("Start")) == 2; }, 15'000));
    screens.reset();
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return portal->closedRequests.size() == 1 && portal->closedSessions.size() == 1; }, 5000))
        << "a source that went away left the chooser or the session open";
    EXPECT_FALSE(told) << "a source that went away still answered";
}

TEST(PortalScreenRules, TheSessionKindDecidesThePortalPath)
{
    struct Case {
        const char* wayland;
        const char* type;
        bool portal;
    } cases[] = {{"", "x11", false}, {"wayland-0", "", true}, {"", "wayland", true}, {"", "", false}};
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    for (const Case& c : cases) {
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("XDG_SESSION_TYPE", c.type);
        EXPECT_EQ(DesktopSession::isWayland(), c.portal) << c.wayland << " / " << c.type;
    }
    qputenv("WAYLAND_DISPLAY", wayland);
    qputenv("XDG_SESSION_TYPE", type);
}

} // namespace

// A share the take never grabbed (the user stopped before the take began, or quit) is given up on the interface
// thread: that must not wait for the desktop to end its session, however slowly the desktop answers. The next share
// still waits for it, so it never meets the old session still running.
TEST_F(PortalScreenTest, GivingUpAShareNeverGrabbedDoesNotWaitForTheDesktop)
{
    portal->sharesAStream = true;
    portal->closeLateMs = 1500;
    struct Case {
        const char* how;
        std::function<void(std::unique_ptr<PortalScreenSource>&)> giveUp;
        std::vector<QString> then; // what the desktop sees after the share is given up
    } cases[] = {
        {"withdrawn", [](std::unique_ptr<PortalScreenSource>& s) { s->withdrawShare(); }, {QStringLiteral("close answered")}},
        {"the source's end", [](std::unique_ptr<PortalScreenSource>& s) { s.reset(); }, {QStringLiteral("close answered")}},
        {"a new share", [](std::unique_ptr<PortalScreenSource>& s) { s->share({}, [](const ScreenShare&) {}); },
         {QStringLiteral("close answered"), QStringLiteral("CreateSession")}},
    };
    for (const Case& c : cases) {
        auto screens = source();
        const std::optional<ScreenShare> shared = shareAnswer(*screens);
        ASSERT_TRUE(shared.has_value()) << c.how;
        ASSERT_EQ(shared->outcome, ScreenShare::Outcome::shared) << c.how << ": " << shared->message.toStdString();
        portal->closedSessions.clear();
        portal->events.clear();
        QElapsedTimer given;
        given.start();
        c.giveUp(screens);
        EXPECT_LT(given.elapsed(), 1000) << c.how << ": the interface thread waited for the desktop";
        EXPECT_TRUE(SoundFixture::waitUntil([&] { return portal->events.size() >= c.then.size(); }, 10'000)) << c.how;
        EXPECT_EQ(portal->events, c.then) << c.how << " (a share must not begin while the one before still runs)";
        EXPECT_EQ(portal->closedSessions.size(), 1u) << c.how << ": the session stays open";
        if (screens)
            screens->withdrawShare();
        SoundFixture::wait(1700); // the late answers of this case come before the next case begins
    }
}
