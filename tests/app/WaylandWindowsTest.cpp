// The application's own windows on a Wayland desktop, where Mivo runs through XWayland as `make run` starts it:
// the headless desktop of `scripts/test-session --wayland` (sway), a native call window in front filling the
// screen, the real program started beside it. A call client playing into the call starts a take; the island
// must then hang from the top edge at the screen's centre, show above the call window, leave the call its
// keyboard focus and take clicks (its stop button ends the take). The compositor's own tree tells focus and
// management, its screenshot (grim) what is on top. Skipped outside such a session.
#include "support/CallClient.h"
#include "support/MivoLaunch.h"
#include "support/RecordCommandDrive.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    const bool done = p.waitForFinished(10'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The compositor's window tree (its IPC socket is in the desktop's runtime folder).
QJsonObject tree()
{
    const QDir runtime(qEnvironmentVariable("MIVO_TEST_WAYLAND_RUNTIME"));
    const QStringList sockets = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (sockets.isEmpty())
        return {};
    return QJsonDocument::fromJson(run(QStringLiteral("swaymsg"), {QStringLiteral("-s"), runtime.filePath(sockets.first()),
                                                                   QStringLiteral("-t"), QStringLiteral("get_tree")})
                                       .toUtf8())
        .object();
}

void collect(const QJsonObject& node, QList<QJsonObject>& out)
{
    out << node;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collect(child.toObject(), out);
}
QList<QJsonObject> windows()
{
    QList<QJsonObject> all;
    collect(tree(), all);
    QList<QJsonObject> out;
    for (const QJsonObject& n : all)
        if (n.value(QLatin1String("type")) == QLatin1String("con") || n.value(QLatin1String("type")) == QLatin1String("floating_con"))
            out << n;
    return out;
}
// The name of the window with the keyboard focus, or "".
QString focusedWindow()
{
    for (const QJsonObject& n : windows())
        if (n.value(QLatin1String("focused")).toBool())
            return n.value(QLatin1String("app_id")).toString() + QLatin1Char('|') + n.value(QLatin1String("name")).toString();
    return {};
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// The X11 window of the given title (a regular expression) and its frame on the screen.
std::optional<QRect> x11Frame(const QString& title)
{
    const QString id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), title})
                           .section(QLatin1Char('\n'), 0, 0);
    if (id.isEmpty())
        return std::nullopt;
    const QStringList shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                                  .split(QLatin1Char('\n'));
    QMap<QString, int> values;
    for (const QString& line : shell)
        values[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

bool click(const QPoint& at)
{
    bool moved = false;
    bool clicked = false;
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}, &moved);
    QThread::msleep(300);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}, &clicked);
    return moved && clicked;
}

// The whole screen as the compositor draws it.
QImage screen()
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-")});
    if (!grim.waitForFinished(10'000))
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG");
}

bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }

class WaylandWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("MIVO_TEST_WAYLAND") != QLatin1String("1"))
            GTEST_SKIP() << "not on the test session's Wayland desktop (scripts/test-session --wayland)";
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || !QFileInfo::exists(MivoLaunch::binary()))
            GTEST_SKIP() << "needs the session's sound server and the built application";
        for (const char* tool : {"xdotool", "swaymsg", "grim", "foot", "pacat"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        // The call: a native Wayland window over the whole screen, in one colour.
        call.start(QStringLiteral("foot"), {QStringLiteral("--fullscreen"), QStringLiteral("--app-id=mivo-call-window"),
                                            QStringLiteral("--override=colors.background=c81e1e"), QStringLiteral("sh"),
                                            QStringLiteral("-c"), QStringLiteral("while :; do sleep 1; done")});
        ASSERT_TRUE(call.waitForStarted(10'000));
        ASSERT_TRUE(waitFor([] { return focusedWindow().startsWith(QLatin1String("mivo-call-window|")); }, 10'000))
            << "the call window did not take the focus: " << focusedWindow().toStdString();
    }
    void TearDown() override
    {
        for (QProcess* p : {&mivo, &call}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10'000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Mivo through XWayland, as `make run` starts it in this session, its first run done.
    bool startMivo(const QStringList& arguments = {},
                   const QByteArray& settings = R"({"version":6,"hasCompletedOnboarding":true,"onboardingStep":6})")
    {
        QSettings conf(launch.home.filePath(QStringLiteral("XDG_CONFIG_HOME/example.mivo.mac.conf")), QSettings::IniFormat);
        conf.setValue(QStringLiteral("mivo.settings"), settings);
        conf.sync();
        launch.env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        mivo.setProcessEnvironment(launch.env);
        mivo.start(MivoLaunch::binary(), arguments);
        return mivo.waitForStarted() && MivoLaunch::waitForText(launch.log, QStringLiteral("launch: main window drawn"), 60'000);
    }

    // The user clicks back into the call: the compositor gives it the focus.
    static bool focusTheCall()
    {
        const QDir runtime(qEnvironmentVariable("MIVO_TEST_WAYLAND_RUNTIME"));
        const QString socket = runtime.filePath(runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).value(0));
        run(QStringLiteral("swaymsg"), {QStringLiteral("-s"), socket, QStringLiteral("[app_id=mivo-call-window] focus")});
        return waitFor([] { return focusedWindow().startsWith(QLatin1String("mivo-call-window|")); }, 5000);
    }

    MivoLaunch launch;
    QProcess call;
    QProcess mivo;
};

} // namespace

TEST_F(WaylandWindows, TheIslandHangsFromTheTopAboveTheCallLeavesItTheFocusAndTakesClicks)
{
    ASSERT_TRUE(startMivo()) << launch.logText().toStdString();
    // The main window, newly open, may have taken the focus: the user goes back to the call.
    ASSERT_TRUE(focusTheCall());

    CallClient client(launch.home.path());
    ASSERT_TRUE(client.ok);
    ASSERT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("capture: started"), 60'000)) << launch.logText().toStdString();

    // The island: its window at the top edge, centred on the 1280-wide screen, outside the managed windows.
    std::optional<QRect> island;
    ASSERT_TRUE(waitFor([&] { return (island = x11Frame(QStringLiteral("^Island"))).has_value(); }, 15'000)) << "no island window";
    EXPECT_EQ(island->top(), 0) << "the island does not hang from the top edge";
    EXPECT_EQ(island->x() * 2 + island->width(), 1280) << "the island is not centred: x " << island->x() << ", width " << island->width();
    QThread::msleep(1500); // the compositor has handled the map
    EXPECT_TRUE(focusedWindow().startsWith(QLatin1String("mivo-call-window|")))
        << "the island took the call's focus: " << focusedWindow().toStdString();
    for (const QJsonObject& w : windows())
        EXPECT_FALSE(w.value(QLatin1String("name")).toString().startsWith(QLatin1String("Island")))
            << "the compositor manages the island (it may move it and give it the focus)";

    // Above the full-screen call: the island's notch is drawn where the call would be, the call beside it.
    const QImage shown = screen();
    ASSERT_FALSE(shown.isNull()) << "no screenshot from grim";
    EXPECT_FALSE(isRed(shown.pixelColor(640, 6))) << "the call window covers the island";
    EXPECT_TRUE(isRed(shown.pixelColor(100, 400))) << "the call window is not on the screen";

    // A click opens it; its stop button (right of the centre in the open island's top row) ends the take.
    const int centre = island->x() + island->width() / 2;
    ASSERT_TRUE(click({centre, 14}));
    QThread::msleep(1500);
    ASSERT_TRUE(click({centre + 172, 15}));
    EXPECT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("record: stop"), 15'000))
        << "the island's stop button did not stop the take\n"
        << launch.logText().toStdString();
    EXPECT_TRUE(focusedWindow().startsWith(QLatin1String("mivo-call-window|"))) << focusedWindow().toStdString();
}

// The main window asked forward while the full-screen call holds the screen (a second launch hands over to the
// running one): the compositor keeps the call in front and its focus, by design. Mivo must not claim otherwise:
// its log says the window stayed behind, and the window is marked as wanting attention.
TEST_F(WaylandWindows, AMainWindowBehindTheFullScreenCallIsMarkedAndNotClaimedForward)
{
    ASSERT_TRUE(startMivo()) << launch.logText().toStdString();
    ASSERT_TRUE(focusTheCall());

    QProcess second;
    second.setProcessEnvironment(launch.env);
    second.start(MivoLaunch::binary(), {});
    ASSERT_TRUE(second.waitForFinished(30'000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput() + second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("brought forward"))) << said.toStdString();

    EXPECT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("windows: the desktop kept another window in front of the main window"),
                                        15'000))
        << launch.logText().toStdString();
    EXPECT_TRUE(focusedWindow().startsWith(QLatin1String("mivo-call-window|"))) << focusedWindow().toStdString();
    bool urgent = false;
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonObject& w : windows())
            if (w.value(QLatin1String("name")).toString() == QLatin1String("Mivo"))
                urgent = w.value(QLatin1String("urgent")).toBool();
        return urgent;
    }, 5000)) << "the compositor does not show the main window as wanting attention";
}

// Whether the X11 window is kept outside the window manager (override-redirect), read from the X server.
std::optional<bool> outsideWindowManager(const QString& id)
{
    bool ok = false;
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &ok);
    if (!ok)
        return std::nullopt;
    return info.contains(QLatin1String("Override Redirect State: yes"));
}

TEST_F(WaylandWindows, TheTourPanelsStayWhereTheyArePutAndLeaveTheFocus)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xwininfo is not installed (scripts/install-deps installs it)";
    // The tour runs in the main window: the call window is not in front of it here.
    call.kill();
    call.waitForFinished(5000);
    ASSERT_TRUE(startMivo({QStringLiteral("--dev-onboarding-step"), QStringLiteral("tour")})) << launch.logText().toStdString();

    // The panels the tour puts up beside its own layer, each where it was placed, none managed or focused by the
    // compositor (a managed document was tiled beside the main window, squeezing it, and took the focus).
    struct Panel {
        const char* title;    // the start of its window's title
        QRect frame;          // where it must be on the 1280x720 screen
        bool seen = false;
        std::optional<bool> outside;
        QRect at;
        bool focused = false;
    };
    std::vector<Panel> panels{
        {"Clientco proposal.pdf", {426, 113, 428, 534}}, // the files stop's document, centred a little low
        {"Whiteboard", {0, 0, 1280, 720}},               // the drawing demonstration over the document
        {"Notch flight", {0, 0, 1280, 720}},             // the drawing flying into the notch
    };
    int narrowestMain = 1280; // the main window's width on the screen, fill it as it does
    auto look = [&] {
        const QString focus = focusedWindow();
        if (const auto main = x11Frame(QStringLiteral("^Mivo$")))
            narrowestMain = std::min(narrowestMain, main->width());
        for (Panel& p : panels) {
            const QString title = QStringLiteral("^") + QString::fromLatin1(p.title);
            const QString id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"), title})
                                   .section(QLatin1Char('\n'), 0, 0);
            if (focus.section(QLatin1Char('|'), 1).startsWith(QLatin1String(p.title)))
                p.focused = true;
            if (id.isEmpty())
                continue;
            const auto frame = x11Frame(title);
            const auto outside = outsideWindowManager(id);
            if (!frame || !outside)
                continue;
            p.seen = true;
            p.at = *frame;
            p.outside = p.outside.value_or(true) && *outside;
        }
    };

    // Enter walks the tour to its files stop, which then plays its demonstrations by itself.
    const bool atFiles = waitFor([&] {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QThread::msleep(2500);
        return launch.logText().contains(QLatin1String("tour: pretend call shows files"));
    }, 60'000);
    ASSERT_TRUE(atFiles) << launch.logText().toStdString();
    waitFor([&] {
        look();
        return false;
    }, 22'000);

    for (Panel& p : panels) {
        SCOPED_TRACE(p.title);
        if (!p.seen) {
            // The flight is on the screen for well under a second, which a slow machine may draw between two
            // looks: its window stays made once hidden, and the server still tells how it was shown.
            const QString id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                               QStringLiteral("^") + QString::fromLatin1(p.title)})
                                   .section(QLatin1Char('\n'), 0, 0);
            ASSERT_FALSE(id.isEmpty()) << "never shown";
            p.outside = outsideWindowManager(id);
            p.at = p.frame; // an unmapped window's place is not read
        }
        EXPECT_EQ(p.outside, std::optional<bool>(true)) << "the compositor manages it (it may move it and focus it)";
        EXPECT_EQ(p.at, p.frame) << "placed at " << p.at.x() << "," << p.at.y() << " " << p.at.width() << "x" << p.at.height();
        EXPECT_FALSE(p.focused) << "it took the keyboard focus";
    }
    EXPECT_EQ(narrowestMain, 1280) << "the main window was squeezed beside a panel";
}

// The record command through the XWayland main window, as on X11: with no call neither the Meeting menu's item nor
// its keys reach it and the global shortcut is refused; during a call the item and Ctrl+Shift+R start and stop
// takes, whose movies come through the desktop's screen portal with their three sound tracks.
TEST_F(WaylandWindows, TheMeetingMenuAndItsKeysRecordOnlyDuringACall)
{
    // The main window alone on the screen, as the tour's test has it: the call here is the call client's sound.
    call.kill();
    call.waitForFinished(5000);
    ASSERT_TRUE(startMivo({}, RecordCommandDrive::kSettings)) << launch.logText().toStdString();
    std::optional<QRect> main;
    ASSERT_TRUE(waitFor([&] { return (main = x11Frame(QStringLiteral("^Mivo$"))).has_value(); }, 15'000)) << "no main window";
    QThread::msleep(1500); // the compositor has placed it
    main = x11Frame(QStringLiteral("^Mivo$"));
    ASSERT_TRUE(main.has_value());
    struct Drive final : RecordCommandDrive {
        Drive(const QRect& frame, const MivoLaunch& launch) : frame(frame), launch(launch) {}
        bool click(int x, int y) override { return ::click(frame.topLeft() + QPoint(x, y)); }
        bool keys(const QString& combination, bool global) override
        {
            bool ok = false;
            if (!global)
                ::click(frame.topLeft() + QPoint(frame.width() / 2, 5)); // the window's title row: it takes the keys
            ::run(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}, &ok);
            return ok;
        }
        [[nodiscard]] QString logText() const override { return launch.logText(); }
        QRect frame;
        const MivoLaunch& launch;
    } drive(*main, launch);
    drive.run(launch.home.path());
}
