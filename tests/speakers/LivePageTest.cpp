// The watcher on a real browser: Chromium shows a page whose participant tiles take turns carrying the speaking
// class, and the watcher reads it through the desktop's accessibility bus as it would read a meeting page. Runs
// where Chromium is installed and the session has an accessibility bus and an X server.
#include "speakers/ActiveSpeakerWatcher.h"
#include "platform/Accessibility.h"
#include <QDir>
#include <QProcess>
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
    page.start(browser, {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"), QStringLiteral("--force-renderer-accessibility"),
                         QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--window-size=1200,800"),
                         QStringLiteral("file://") + QStringLiteral(MIVO_SPEAKERS_FIXTURES) + QStringLiteral("/meet-page.html")});
    ASSERT_TRUE(page.waitForStarted());
    const qint64 pid = page.processId();

    ActiveSpeakerWatcher::Platform p = ActiveSpeakerWatcher::standardPlatform();
    p.processOf = [pid](const QString&) { return std::optional<qint64>(pid); };
    p.labels = [] { return MeetLabels::Lists{}; }; // the built-in class names
    ActiveSpeakerWatcher watcher(std::move(p));
    QThread::sleep(4); // the browser's start and its first page
    watcher.start(QStringLiteral("org.chromium.Chromium"), QDateTime::currentDateTime(), {});
    QThread::sleep(10);
    const auto spans = watcher.stop();
    page.kill();
    page.waitForFinished();

    // Each tile speaks for a second in turn: over ten seconds every one of them is seen, the turns alternate, and
    // no stretch is much longer than a turn.
    QSet<QString> names;
    int turns = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const SpeakingSpan& s = spans[i];
        if (s.name.isEmpty())
            continue; // a blind stretch
        names.insert(s.name);
        EXPECT_LT(s.end - s.start, 2.5) << s.name.toStdString() << " " << s.start << "–" << s.end;
        if (i > 0 && spans[i - 1].name != s.name)
            ++turns;
    }
    QStringList seen(names.begin(), names.end());
    seen.sort();
    EXPECT_EQ(seen.join(u','), QStringLiteral("Person A,Person B,Person C")) << "spans read: " << spans.size();
    EXPECT_GE(turns, 4);
}
