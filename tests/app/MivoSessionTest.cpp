// A whole session of the built application as a user has it: the program started as `make run` starts it, on
// the session's X server, in a home of its own whose first run is done. It is driven only from outside, with the X
// server's own clicks and keys (xdotool): every section, the setup tour replayed and skipped (which leaves its
// sample meeting in the library), that meeting's every tab, its notch with the script rolling, the settings tabs,
// and the quit from the menu. Neither the view engine nor Qt may warn about anything on the way, quit included.
#include "support/MivoLaunch.h"
#include "support/RecordCommandDrive.h"
#include "support/X11InputLock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

bool xdotool(const QStringList& arguments, QString* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    const bool ok = p.waitForFinished(10'000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

// The lines of a log that the view engine or Qt wrote ("qml: …", "qt: …", "qt.qpa.xcb: …", "js: …"); the
// application's own categories never start so.
QStringList foreignLines(const QString& text)
{
    static const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d+  (qml|js|qt[.\\w]*|default): "));
    QStringList found;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (line.match(l).hasMatch() || l.startsWith(QLatin1String("QQmlComponent")) || l.startsWith(QLatin1String("QProcess")))
            found << l;
    return found;
}

// One run of a build: `program` (the file name beside the test programs' bin folder), its settings file name.
class Session {
public:
    // `settings`: the record the settings keep, a first run that is done unless told otherwise.
    Session(const QString& program, const QString& settingsName,
            const QByteArray& settings = R"({"version":6,"hasCompletedOnboarding":true,"onboardingStep":6})")
        : log(launch.home.filePath(QStringLiteral("XDG_STATE_HOME/%1/%1.log").arg(program))), m_program(program)
    {
        launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The first run is done, as in a home where Mivo ran before: the record the settings keep says so.
        QSettings conf(launch.home.filePath(QStringLiteral("XDG_CONFIG_HOME/") + settingsName + QStringLiteral(".conf")),
                       QSettings::IniFormat);
        conf.setValue(QStringLiteral("mivo.settings"), settings);
        conf.sync();
    }
    ~Session()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start()
    {
        process.setProcessEnvironment(launch.env);
        process.start(QDir(QFileInfo(MivoLaunch::binary()).absolutePath()).filePath(m_program), {});
        if (!process.waitForStarted() || !MivoLaunch::waitForText(log, QStringLiteral("launch: main window drawn"), 60'000))
            return false;
        // The main window, by the process that owns it; clicks are placed in its coordinates.
        QString ids;
        for (int tries = 0; tries < 50 && ids.isEmpty(); ++tries) {
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(process.processId()), QStringLiteral("--name"), QStringLiteral("^Mivo")}, &ids);
            if (ids.isEmpty())
                QThread::msleep(100);
        }
        m_window = ids.section(QLatin1Char('\n'), 0, 0);
        return !m_window.isEmpty();
    }

    // A left click at (x, y) of the main window.
    bool click(int x, int y)
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x), QString::number(y)}) &&
               xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // A left click at (x, y) of the screen (the notch sits at the top of the screen, outside the main window).
    static bool clickScreen(int x, int y)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) &&
               xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // The log holds `text` within 20 s.
    bool logs(const QString& text) { return MivoLaunch::waitForText(log, text, 20'000); }
    // A click that shows a page: the page's line comes after it ("meeting " for any tab of a meeting).
    bool opens(int x, int y, const QString& page)
    {
        const qsizetype before = logText().size();
        if (!click(x, y))
            return false;
        const QString line = QStringLiteral("ui: page ") + page + (page.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral("\n"));
        for (int tries = 0; tries < 200; ++tries) {
            if (logText().mid(before).contains(line))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    static void settle(int ms = 1500) { QThread::msleep(ms); }
    // Keys pressed in the main window (focused first).
    bool keys(const QString& combination)
    {
        xdotool({QStringLiteral("windowfocus"), m_window});
        return xdotool({QStringLiteral("key"), QStringLiteral("--window"), m_window, combination});
    }

    bool quitFromTheMenu()
    {
        // A key sent while the window is still taking the focus after a page change can be lost: sent again until
        // the quit is asked for (a second Ctrl+Q during the quit does nothing more).
        for (int tries = 0; tries < 3; ++tries) {
            const qsizetype before = logText().size();
            xdotool({QStringLiteral("windowfocus"), m_window});
            xdotool({QStringLiteral("key"), QStringLiteral("--window"), m_window, QStringLiteral("ctrl+q")});
            if (process.waitForFinished(10'000) || logText().mid(before).contains(QStringLiteral("app: quit requested")))
                break;
        }
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(30'000);
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    [[nodiscard]] QStringList warnings()
    {
        return foreignLines(logText()) + foreignLines(QString::fromLocal8Bit(process.readAllStandardError()));
    }

    [[nodiscard]] QString logText() const { return MivoLaunch::readAll(log); }

    MivoLaunch launch;
    const QString log; // the program's own log in that home
    QProcess process;

private:
    QString m_program;
    QString m_window;
};

bool canDrive()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
           QFileInfo::exists(MivoLaunch::binary());
}

// Where things are in the main window at its first size (1060 × 720): the sidebar's rows are 30 apart from the
// first one's middle at 86; a meeting's tabs and the settings tabs are on one line each.
constexpr int kSidebarX = 70;
int sidebarRow(int index) { return 86 + 30 * index; }

} // namespace

TEST(MivoSession, EveryPageOfAWholeSessionAndTheQuitLeaveNoWarning)
{
    if (!canDrive())
        GTEST_SKIP() << "needs the session's X server, xdotool and the built application";
    X11InputLock lock;
    Session s(QStringLiteral("Mivo"), QStringLiteral("example.mivo.mac"));
    ASSERT_TRUE(s.start()) << s.logText().toStdString();

    // Home, Calendar, Recordings (empty), Settings; the tour replayed from Settings and skipped at its first card.
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(1), QStringLiteral("calendar")));
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(2), QStringLiteral("recordings")));
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(3), QStringLiteral("settings")));
    s.settle();
    ASSERT_TRUE(s.click(829, 459)); // "Replay tour"
    ASSERT_TRUE(s.logs(QStringLiteral("sample: added ")));
    ASSERT_TRUE(s.logs(QStringLiteral("tour: global shortcuts released")));
    s.settle(2500);
    ASSERT_TRUE(s.click(533, 396)); // "Skip"
    ASSERT_TRUE(s.logs(QStringLiteral("tour: global shortcuts registered again"))) << s.logText().toStdString();

    // The sample meeting from Recordings, each of its tabs, its notch with the script rolling under the pointer.
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(2), QStringLiteral("recordings")));
    s.settle();
    ASSERT_TRUE(s.opens(359, 182, QStringLiteral("meeting ")));
    const std::pair<int, const char*> tabs[] = {{290, "overview"}, {390, "teleprompter"}, {476, "files"},
                                                {574, "recording"}, {663, "summary"},     {739, "notes"}};
    s.settle();
    for (const auto& [x, tab] : tabs) {
        EXPECT_TRUE(s.opens(x, 183, QStringLiteral("meeting ") + QString::fromLatin1(tab))) << tab;
        s.settle(1000);
    }
    ASSERT_TRUE(s.click(956, 58)); // "Open notch"
    ASSERT_TRUE(s.logs(QStringLiteral("island: armed by user")));
    s.settle(2500);
    ASSERT_TRUE(Session::clickScreen(1174, 15)); // the notch's play
    EXPECT_TRUE(s.logs(QStringLiteral("prompter: scrolling")));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("80")});
    s.settle();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("170")});
    s.settle();

    // Back to the library, the calendar, every settings tab, Home; the summary tab last, and the quit at once
    // (what the tab asked of the desktop is still under way).
    ASSERT_TRUE(s.opens(303, 58, QStringLiteral("recordings")));
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(1), QStringLiteral("calendar")));
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(3), QStringLiteral("settings")));
    for (int x : {365, 453, 583, 703, 285}) {
        ASSERT_TRUE(s.click(x, 157));
        s.settle(1000);
    }
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(0), QStringLiteral("home")));
    s.settle();
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(2), QStringLiteral("recordings")));
    s.settle();
    ASSERT_TRUE(s.opens(359, 182, QStringLiteral("meeting ")));
    s.settle(); // the page's line comes before its tab row is laid out
    ASSERT_TRUE(s.opens(663, 183, QStringLiteral("meeting summary")));
    ASSERT_TRUE(s.quitFromTheMenu()) << s.logText().toStdString();
    ASSERT_TRUE(s.logText().contains(QStringLiteral("app: quit requested (menu)")));
    const QStringList warnings = s.warnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The owner build adds the owner dashboard (Analytics), whose share links each carry a tip.
TEST(MivoSession, TheOwnerDashboardAndTheQuitLeaveNoWarning)
{
    if (!canDrive() || !QFileInfo::exists(QDir(QFileInfo(MivoLaunch::binary()).absolutePath()).filePath(QStringLiteral("Mivo Owner"))))
        GTEST_SKIP() << "needs the session's X server, xdotool and the built owner application";
    X11InputLock lock;
    Session s(QStringLiteral("Mivo Owner"), QStringLiteral("example.mivo.mac.owner"));
    ASSERT_TRUE(s.start()) << s.logText().toStdString();
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(3), QStringLiteral("analytics")));
    s.settle(3000);
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(4), QStringLiteral("settings")));
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(0), QStringLiteral("home")));
    ASSERT_TRUE(s.quitFromTheMenu()) << s.logText().toStdString();
    const QStringList warnings = s.warnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The tour replayed and left at its pretend call by quitting: its layer and its cards go with the application.
TEST(MivoSession, QuittingDuringTheTourLeavesNoWarning)
{
    if (!canDrive())
        GTEST_SKIP() << "needs the session's X server, xdotool and the built application";
    X11InputLock lock;
    Session s(QStringLiteral("Mivo"), QStringLiteral("example.mivo.mac"));
    ASSERT_TRUE(s.start()) << s.logText().toStdString();
    ASSERT_TRUE(s.opens(kSidebarX, sidebarRow(3), QStringLiteral("settings")));
    s.settle();
    ASSERT_TRUE(s.click(829, 459)); // "Replay tour"
    ASSERT_TRUE(s.logs(QStringLiteral("tour: global shortcuts released")));
    s.settle(2500);
    // Return takes the card's main button: "Start tour", then "Next" through the calendar to the pretend call.
    for (int stop = 0; stop < 6 && !s.logText().contains(QStringLiteral("tour: pretend call shows")); ++stop) {
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        s.settle(3000);
    }
    ASSERT_TRUE(s.logs(QStringLiteral("tour: pretend call shows"))) << s.logText().toStdString();
    ASSERT_TRUE(s.quitFromTheMenu()) << s.logText().toStdString();
    const QStringList warnings = s.warnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// The record command of the Meeting menu and its keys (Ctrl+Shift+R) follow the call detection of the real
// start-up. With no call the item is disabled: neither it nor its keys reach the command, and the global record
// shortcut is refused ("no call detected"). Once a call client listens to the microphone, the item and the keys
// start and stop takes, and each take is filed as a movie of the screen with its three sound tracks, as long as
// the take ran.
TEST(MivoSession, TheMeetingMenuAndItsKeysRecordOnlyDuringACall)
{
    if (!canDrive() || qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
        GTEST_SKIP() << "needs the session's X server and sound server, xdotool, pacat and the built application";
    X11InputLock lock;
    Session s(QStringLiteral("Mivo"), QStringLiteral("example.mivo.mac"), RecordCommandDrive::kSettings);
    ASSERT_TRUE(s.start()) << s.logText().toStdString();
    s.settle();
    struct Drive final : RecordCommandDrive {
        explicit Drive(Session& session) : s(session) {}
        bool click(int x, int y) override { return s.click(x, y); }
        bool keys(const QString& combination, bool global) override
        {
            if (global)
                return xdotool({QStringLiteral("key"), combination});
            return s.keys(combination);
        }
        [[nodiscard]] QString logText() const override { return s.logText(); }
        Session& s;
    } drive(s);
    drive.run(s.launch.home.path());
    ASSERT_TRUE(s.quitFromTheMenu()) << s.logText().toStdString();
}
