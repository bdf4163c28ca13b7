// Choosing the monitor of a take: the call's front window or a monitor named in the settings.
#include "capture/ScreenToRecord.h"
#include "doubles/FakeScreenSource.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The two monitors stand side by side: this one covers x 0 to 1919 and the other begins at x 1920,
// so a window's centre x decides between ids 11 and 12 in the cases below.
const ScreenMonitor kLeft{11, QStringLiteral("HDMI-1"), 0, 0, 1920, 1080, true};
const ScreenMonitor kRight{12, QStringLiteral("DP-2"), 1920, 0, 2560, 1440, false};

// Stands in for the process search, so a test picks the call's process ids itself. Only "zoom" has
// any; another name gets an empty list. The list is captured by value because the returned
// function outlives this parameter.
ScreenToRecord::ProcessLookup lookup(std::vector<std::int32_t> pids)
{
    return [pids](const QString& app) { return app == QStringLiteral("zoom") ? pids : std::vector<std::int32_t>{}; };
}

TEST(ScreenToRecord, OneScreenIsNoChoice)
{
    FakeScreenSource screens;
    screens.setMonitors({kLeft});
    // The window lies on the only monitor, so its position could name id 11; the answer is still
    // empty, and so it is when that monitor is asked for by name.
    screens.setWindows({{1, 40, true, 100, 100, 800, 600}});
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("call"), QStringLiteral("zoom"), lookup({40})), std::nullopt);
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("HDMI-1"), std::nullopt, lookup({})), std::nullopt);
}

TEST(ScreenToRecord, TheCallFollowsItsFrontWindow)
{
    FakeScreenSource screens;
    screens.setMonitors({kLeft, kRight});
    // Windows are listed front to back, and the first one that qualifies decides. With x 1200 and
    // width 1600 the centre is 2000, past 1920, hence 12; with x 100 and width 2000 it is 1100,
    // hence 11. A qualifying window centred at (5400, 3300) ends the search with no answer,
    // although the window behind it is on a screen.
    struct Case {
        const char* what;
        std::vector<ScreenWindow> windows;
        std::optional<DisplayID> expected;
    } cases[] = {
        {"main window on the second screen", {{1, 40, true, 2200, 100, 1200, 800}}, 12},
        {"spanning: the centre decides", {{1, 40, true, 1200, 100, 1600, 800}}, 12},
        {"spanning the other way", {{1, 40, true, 100, 100, 2000, 800}}, 11},
        {"a small panel in front is skipped", {{1, 40, true, 2200, 100, 300, 800}, {2, 40, true, 100, 100, 800, 600}}, 11},
        {"a short panel in front is skipped", {{1, 40, true, 2200, 100, 800, 200}, {2, 40, true, 100, 100, 800, 600}}, 11},
        {"a window kept above is skipped", {{1, 40, false, 2200, 100, 800, 600}, {2, 40, true, 100, 100, 800, 600}}, 11},
        {"other processes' windows are skipped", {{1, 41, true, 2200, 100, 800, 600}, {2, 40, true, 100, 100, 800, 600}}, 11},
        {"a centre on no screen decides none", {{1, 40, true, 5000, 3000, 800, 600}, {2, 40, true, 100, 100, 800, 600}}, std::nullopt},
        {"no window of the process", {{1, 41, true, 100, 100, 800, 600}}, std::nullopt},
    };
    for (const auto& c : cases) {
        screens.setWindows(c.windows);
        // Process 77 owns no window in the table: a call may run as several processes, and a
        // window of one is enough.
        EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("call"), QStringLiteral("zoom"), lookup({40, 77})), c.expected) << c.what;
    }
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("call"), std::nullopt, lookup({40})), std::nullopt) << "no call";
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("call"), QStringLiteral("zoom"), lookup({})), std::nullopt) << "not running";
    EXPECT_EQ(ScreenToRecord::displayOfFrontWindow(screens, -1), std::nullopt);
}

TEST(ScreenToRecord, ANamedScreenIsTakenByItsExactName)
{
    FakeScreenSource screens;
    // Ids 12 and 13 share a name, while the call's window is centred at (500, 400) on id 11.
    // Getting 12 shows that the name outranks the window and that list order settles duplicates.
    screens.setMonitors({kLeft, kRight, {13, QStringLiteral("DP-2"), 0, 1080, 800, 600, false}});
    screens.setWindows({{1, 40, true, 100, 100, 800, 600}});
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("DP-2"), QStringLiteral("zoom"), lookup({40})), 12u) << "the first of two with that name, whatever the call";
    // Names are compared with case, and an unmatched one gives no answer rather than another
    // monitor.
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("dp-2"), std::nullopt, lookup({})), std::nullopt);
    EXPECT_EQ(ScreenToRecord::screenToRecord(screens, QStringLiteral("VGA-1"), std::nullopt, lookup({})), std::nullopt);
}

TEST(ScreenToRecord, ProcessesAreFoundByTheirName)
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel ends this name with a newline, which has to go before comparing.
    const QString self = QString::fromUtf8(comm.readAll()).trimmed();
    const auto pids = ScreenToRecord::processesNamed(self);
    // Other running processes may share the name, so the list is searched for this one rather than
    // compared whole.
    EXPECT_NE(std::find(pids.begin(), pids.end(), std::int32_t(getpid())), pids.end());
    EXPECT_TRUE(ScreenToRecord::processesNamed(QStringLiteral("../etc")).empty());
}

} // namespace
