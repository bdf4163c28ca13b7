#pragma once
// The record command of the built application driven from outside as a user reaches it, on whatever desktop the
// test runs: the Meeting menu's first item ("Start Recording" / "Stop Recording"), its keys (Ctrl+Shift+R) and the
// global record shortcut (Alt+R by default), first with no call and then during a call of a call client. The
// application runs with automatic recording off, so a call alone starts nothing. Afterwards each take's movie is
// read back. The desktop's part (where a click goes, how keys are sent, the log) is the test's.
#include "platform/FfmpegMovieReader.h"
#include "support/CallClient.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

class RecordCommandDrive {
public:
    virtual ~RecordCommandDrive() = default;
    // A left click at (x, y) of the main window.
    virtual bool click(int x, int y) = 0;
    // Keys pressed in the main window, or anywhere on the desktop with `global`.
    virtual bool keys(const QString& combination, bool global) = 0;
    [[nodiscard]] virtual QString logText() const = 0;

    // The settings record the application must start with.
    static constexpr const char* kSettings =
        R"({"version":6,"hasCompletedOnboarding":true,"onboardingStep":6,"autoRecordMeetings":false})";

    // The whole drive; `home` is the application's home (the call client's copy goes there too).
    void run(const QString& home)
    {
        const QString toggle = QStringLiteral("record: toggle");
        // No call: the item, its keys, then the global shortcut. A page opened afterwards through the same window
        // makes sure the item's and the keys' events were handled before the count.
        ASSERT_TRUE(chooseRecordItem(false));
        ASSERT_TRUE(keys(QStringLiteral("ctrl+shift+r"), false));
        ASSERT_TRUE(keys(QStringLiteral("alt+r"), true));
        ASSERT_TRUE(logs(QStringLiteral("record: refused — no call detected"), 1)) << logText().toStdString();
        ASSERT_TRUE(click(kSidebarX, kCalendarRowY));
        ASSERT_TRUE(logs(QStringLiteral("ui: page calendar\n"), 1)) << logText().toStdString();
        EXPECT_EQ(logText().count(toggle), 1) << "the disabled item or its keys ran the record command\n" << logText().toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("capture: started")));

        CallClient call(home);
        ASSERT_TRUE(call.ok);
        ASSERT_TRUE(logs(QStringLiteral("call: Zoom started"), 1)) << logText().toStdString();
        EXPECT_FALSE(logText().contains(QStringLiteral("capture: started"))) << "the call started a take by itself";

        // Menu → Start Recording; Ctrl+Shift+R stops it. Ctrl+Shift+R starts another; Menu → Stop Recording.
        const QString started = QStringLiteral("capture: started");
        const QString stopped = QStringLiteral("capture: stopped after ");
        const QString saved = QStringLiteral("notice: Recording saved");
        ASSERT_TRUE(chooseRecordItem()) << "the item did not run the record command during a call\n" << logText().toStdString();
        ASSERT_TRUE(logs(started, 1)) << logText().toStdString();
        QThread::msleep(3000);
        ASSERT_TRUE(keys(QStringLiteral("ctrl+shift+r"), false));
        ASSERT_TRUE(logs(stopped, 1)) << "Ctrl+Shift+R did not stop the take\n" << logText().toStdString();
        ASSERT_TRUE(logs(saved, 1)) << logText().toStdString();
        ASSERT_TRUE(keys(QStringLiteral("ctrl+shift+r"), false));
        ASSERT_TRUE(logs(started, 2)) << "Ctrl+Shift+R did not start a take during a call\n" << logText().toStdString();
        QThread::msleep(3000);
        ASSERT_TRUE(chooseRecordItem()) << logText().toStdString();
        ASSERT_TRUE(logs(stopped, 2)) << "Menu → Stop Recording did not stop the take\n" << logText().toStdString();
        ASSERT_TRUE(logs(saved, 2)) << logText().toStdString();
        expectMovies(home + QStringLiteral("/XDG_DATA_HOME/Mivo/Media/"), 2);
    }

private:
    // Where things are in the main window: the menu bar's Meeting menu and its first item; the sidebar's
    // Calendar row.
    static constexpr int kMenuBarY = 9;
    static constexpr int kMeetingMenuX = 77;
    static constexpr int kRecordItemX = 120;
    static constexpr int kRecordItemY = 36;
    static constexpr int kSidebarX = 70;
    static constexpr int kCalendarRowY = 116;

    // The log holds `text` `times` times (or more) within 30 s.
    bool logs(const QString& text, int times) const
    {
        for (int tries = 0; tries < 300; ++tries) {
            if (logText().count(text) >= times)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Meeting → its first item. The item's click is lost when the menu has not opened under the pointer yet: tried
    // again (after Escape) until the record command ran once more, when `ran` is asked for.
    bool chooseRecordItem(bool ran = true)
    {
        const qsizetype before = logText().count(QStringLiteral("record: toggle"));
        for (int tries = 0; tries < 3; ++tries) {
            if (!click(kMeetingMenuX, kMenuBarY))
                return false;
            QThread::msleep(700);
            if (!click(kRecordItemX, kRecordItemY))
                return false;
            if (!ran)
                return keys(QStringLiteral("Escape"), false);
            for (int waited = 0; waited < 50; ++waited) {
                if (logText().count(QStringLiteral("record: toggle")) > before)
                    return true;
                QThread::msleep(100);
            }
            keys(QStringLiteral("Escape"), false);
        }
        return false;
    }

    // Each take's movie: named in its start line, the screen in HEVC and three AAC tracks, as long as the take's
    // own count of seconds ("stopped after Ns", whole seconds).
    void expectMovies(const QString& media, int takes) const
    {
        const QString text = logText();
        static const QRegularExpression startLine(QStringLiteral("capture: started → (\\S+)"));
        static const QRegularExpression stopLine(QStringLiteral("capture: stopped after (\\d+)s"));
        QStringList movies;
        for (auto m = startLine.globalMatch(text); m.hasNext();)
            movies << m.next().captured(1);
        QList<int> seconds;
        for (auto m = stopLine.globalMatch(text); m.hasNext();)
            seconds << m.next().captured(1).toInt();
        ASSERT_EQ(movies.size(), takes) << text.toStdString();
        ASSERT_EQ(seconds.size(), takes) << text.toStdString();
        for (int i = 0; i < takes; ++i) {
            SCOPED_TRACE(movies[i].toStdString());
            const QString path = media + movies[i];
            ASSERT_TRUE(QFileInfo::exists(path)) << "the take's movie is not in the library's media";
            const auto tracks = ffmpegMovieTracks(path, true);
            ASSERT_EQ(tracks.size(), 4u);
            EXPECT_EQ(tracks[0].kind, FfmpegTrackInfo::Kind::video);
            EXPECT_EQ(tracks[0].codec, QStringLiteral("hevc"));
            EXPECT_FALSE(tracks[0].keyFrames.empty());
            for (int t = 1; t < 4; ++t) {
                EXPECT_EQ(tracks[t].kind, FfmpegTrackInfo::Kind::audio) << t;
                EXPECT_EQ(tracks[t].codec, QStringLiteral("aac")) << t;
            }
            const double shown = tracks[0].end - tracks[0].start;
            EXPECT_GE(shown, seconds[i] - 1.0) << "the movie holds less than the take ran";
            EXPECT_LE(shown, seconds[i] + 2.0) << "the movie holds more than the take ran";
        }
    }
};
