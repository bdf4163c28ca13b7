// The watcher on a real browser: Chromium shows a page whose participant tiles take turns carrying the speaking
// class, and the watcher reads it through the desktop's accessibility bus as it would read a meeting page. Runs
// where Chromium is installed and the session has an accessibility bus and an X server.
#include "speakers/ActiveSpeakerWatcher.h"
#include "platform/Accessibility.h"
#include "support/TestPaths.h"
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString chromium()
{
    for (const char* name : {"chromium", "chromium-browser"})
        if (const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name)); !path.isEmpty())
            return path;
    return {};
}

// The page's turns as its console wrote them: when each began (ms since the epoch) and who spoke.
struct PageTurns {
    std::vector<std::pair<qint64, QString>> turns;
    QByteArray pending;

    // Reads what the browser wrote so far; lines of the page's console look like
    // [...:INFO:CONSOLE:18] "turn 1797423668403 Person A", source: file:///... (18)
    void read(QProcess& browser)
    {
        pending += browser.readAll();
        static const QRegularExpression turn(QStringLiteral("\"turn (\\d+) ([^\"]+)\""));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (const auto m = turn.match(line); m.hasMatch())
                turns.emplace_back(m.captured(1).toLongLong(), m.captured(2));
        }
    }
    // Waits until the page has begun `count` turns in all, reading the browser's output as it comes.
    bool waitFor(QProcess& browser, std::size_t count)
    {
        for (int i = 0; i < 600 && turns.size() < count; ++i) {
            browser.waitForReadyRead(100);
            read(browser);
        }
        return turns.size() >= count;
    }
    // The longest the page kept one speaker, from `from` (ms since the epoch) up to `until`, the last turn running
    // until then.
    [[nodiscard]] double longestSeconds(qint64 from, qint64 until) const
    {
        qint64 longest = 0;
        for (std::size_t i = 0; i < turns.size(); ++i) {
            const qint64 end = i + 1 < turns.size() ? turns[i + 1].first : until;
            if (end > from)
                longest = std::max(longest, end - std::max(from, turns[i].first));
        }
        return double(longest) / 1000.0;
    }
};

} // namespace

TEST(LivePageTest, TheWatcherReadsWhoAChromiumPageShowsSpeaking)
{
    const QString browser = chromium();
    if (browser.isEmpty())
        GTEST_SKIP() << "Chromium is not installed";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server in this session";
    // Chromium publishes its pages only when the desktop's accessibility is on as it starts.
    AccessibilitySwitch a11y;
    if (!a11y.enable())
        GTEST_SKIP() << "no accessibility bus in this session";
    QTemporaryDir profile;
    ASSERT_TRUE(profile.isValid());
    QProcess page;
    page.setProcessChannelMode(QProcess::MergedChannels);
    page.start(browser, {QStringLiteral("--no-sandbox"), QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"), QStringLiteral("--force-renderer-accessibility"),
                         QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--window-size=1200,800"),
                         QStringLiteral("file://") + TestPaths::source(QStringLiteral("tests/speakers/fixtures/meet-page.html"))});
    ASSERT_TRUE(page.waitForStarted());
    const qint64 pid = page.processId();

    ActiveSpeakerWatcher::Platform p = ActiveSpeakerWatcher::standardPlatform();
    p.processOf = [pid](const QString&) { return std::optional<qint64>(pid); };
    p.labels = [] { return MeetLabels::Lists{}; }; // the built-in class names
    ActiveSpeakerWatcher watcher(std::move(p));
    // The page's first turn says it is drawn and running; a loaded machine may take a while to get there.
    PageTurns pageTurns;
    ASSERT_TRUE(pageTurns.waitFor(page, 1)) << "the page never began its turns";
    const qint64 watchFrom = QDateTime::currentMSecsSinceEpoch();
    watcher.start(QStringLiteral("org.chromium.Chromium"), QDateTime::currentDateTime(), {});
    // Ten more turns, each a second when the machine keeps up.
    const std::size_t before = pageTurns.turns.size();
    ASSERT_TRUE(pageTurns.waitFor(page, before + 10)) << "the page stopped taking turns";
    const auto spans = watcher.stop();
    const qint64 watchUntil = QDateTime::currentMSecsSinceEpoch();
    page.kill();
    page.waitForFinished();
    const double longestTurn = pageTurns.longestSeconds(watchFrom, watchUntil);

    // Each tile speaks for a second in turn: over ten turns every one of them is seen, the turns alternate, and no
    // stretch is much longer than the longest turn the page took (a second, unless the machine held the page back).
    QSet<QString> names;
    int turns = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const SpeakingSpan& s = spans[i];
        if (s.name.isEmpty())
            continue; // a blind stretch
        names.insert(s.name);
        EXPECT_LT(s.end - s.start, longestTurn + 1.5)
            << s.name.toStdString() << " " << s.start << "–" << s.end << "; the page's longest turn " << longestTurn << " s";
        if (i > 0 && spans[i - 1].name != s.name)
            ++turns;
    }
    QStringList seen(names.begin(), names.end());
    seen.sort();
    EXPECT_EQ(seen.join(u','), QStringLiteral("Person A,Person B,Person C")) << "spans read: " << spans.size();
    EXPECT_GE(turns, 4);
}
