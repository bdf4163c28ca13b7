// The Recording tab in the window the launch makes, over a real take written by the capture's movie writer: the
// meeting opens on the tab, the movie plays from the keyboard, the transcript's current line follows the player,
// a click on a line seeks there, and the keys are left alone with a modifier or while a text field has the focus;
// a search hit's moment opens the tab with the player there. The window is an X window of the session's X server
// (this binary runs on the xcb platform) and the keys and clicks are the server's own events, sent by xdotool.
#include "capture/MovieFixtures.h"
#include "core/AppSearchHost.h"
#include "library/MeetingStore.h"
#include "recordings/PlaybackModel.h"
#include "support/LaunchedApp.h"
#include "workspace/RecordingTab.h"
#include "workspace/WorkspacePage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The session's X server, when there is one: the test main starts the application on the platform named here,
// and keys and clicks sent to the server reach only an X window (on the offscreen platform they reach nothing).
[[maybe_unused]] const bool onXServer = [] {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") &&
        (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();

QQuickItem* rowAt(QQuickItem* list, int row)
{
    for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (child->property("row").isValid() && child->property("row").toInt() == row && child->isVisible())
            return child;
    return nullptr;
}

TranscriptLine said(double start, const QString& text)
{
    TranscriptLine line;
    line.speaker = TranscriptLine::Speaker::them;
    line.start = start;
    line.text = text;
    return line;
}

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

// A key as the X server sends it ("space", "shift+space", "Left"), to the window that has the focus.
bool key(const char* name)
{
    return xdotool({QStringLiteral("key"), QString::fromLatin1(name)});
}

// A left click at the middle of `item`, moving the pointer there first.
bool clickAt(QQuickWindow& window, QQuickItem* item)
{
    const QPoint at = window.mapToGlobal(QuickPointer::centre(item).toPoint());
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
           xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The Recording tab on screen once its movie is loaded.
RecordingTab* loadedTab(LaunchedWindow& app, double atLeast)
{
    RecordingTab* tab = nullptr;
    spinUntil([&] {
        QQuickItem* shown = app.find("transcriptList");
        tab = shown && shown->parentItem() ? shown->parentItem()->findChild<RecordingTab*>() : nullptr;
        return tab && tab->playback() && tab->playback()->duration() > atLeast;
    }, 20'000);
    return tab && tab->playback() && tab->playback()->duration() > atLeast ? tab : nullptr;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// The launched window on the session's X server, tall enough for the player and the transcript, with its library.
class RecordingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs the session's X server (the xcb platform) and xdotool";
        app = std::make_unique<LaunchedWindow>();
        ASSERT_NE(app->window, nullptr);
        app->window->resize(1060, 1300);
        store = app->model->store().meetingStore();
        ASSERT_NE(store, nullptr);
    }

    // A 12-second take with three transcript lines, filed under a new meeting as the capture files them.
    Meeting* takeWithTranscript(const QString& title, const QString& movieName)
    {
        constexpr double seconds = 12.0;
        Meeting* m = store->adHocMeeting(title);
        const QString movie = QDir(store->mediaDirectory()).filePath(movieName);
        moviefixtures::TakePlan plan;
        plan.seconds = seconds;
        if (!moviefixtures::writeTake(movie, plan).finished)
            return nullptr;
        const QString transcript = TranscriptFile::newFileName();
        if (!TranscriptFile::write(QDir(store->mediaDirectory()).filePath(transcript),
                                   {said(0.5, QStringLiteral("First we look at the numbers.")),
                                    said(2.0, QStringLiteral("Then the plan for spring.")),
                                    said(8.0, QStringLiteral("And last, who follows up."))})
                 .written)
            return nullptr;
        m->setVideoFilename(movieName);
        m->setTranscriptFilename(transcript);
        m->setDurationSeconds(int(seconds));
        return store->save() ? m : nullptr;
    }

    std::unique_ptr<LaunchedWindow> app;
    MeetingStore* store = nullptr;
};

} // namespace

TEST_F(RecordingWindow, ATakePlaysFromTheKeysTheTranscriptFollowsAndAClickSeeks)
{
    Meeting* m = takeWithTranscript(QStringLiteral("Budget call"), QStringLiteral("budget-take.mov"));
    ASSERT_NE(m, nullptr);

    app->model->navigation().openMeeting(m, WorkspaceTab::Recording);
    RecordingTab* tab = loadedTab(*app, 11);
    ASSERT_NE(tab, nullptr) << "the Recording tab loads the take";
    PlaybackModel* playback = tab->playback();
    QQuickItem* list = app->find("transcriptList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return rowAt(list, 2) != nullptr; }, 15'000)) << "the rows are laid out";

    // The X server gives the window the keyboard; Space plays, the current line follows.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(app->window->winId())}) ||
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(app->window->winId())}));
    ASSERT_TRUE(spinUntil([&] { return app->window->isActive(); }, 10'000)) << "the window has the keyboard";
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(spinUntil([&] { return playback->isPlaying(); }, 10'000)) << "Space plays";
    ASSERT_TRUE(spinUntil([&] { return tab->currentRow() == 1; }, 15'000)) << "the current line follows the player";

    // Shift-Space is not taken; Space after it pauses (the server keeps their order: had Shift-Space paused, the
    // Space would play again).
    ASSERT_TRUE(key("shift+space"));
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(spinUntil([&] { return !playback->isPlaying(); }, 10'000)) << "Shift-Space is ignored, Space pauses";
    EXPECT_FALSE(spinUntil([&] { return playback->isPlaying(); }, 1'000)) << "and it stays paused";

    // A click on the last line seeks there (within half a second) and plays.
    QQuickItem* last = rowAt(list, 2);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(clickAt(*app->window, last));
    ASSERT_TRUE(spinUntil([&] { return playback->isPlaying() && std::abs(playback->currentTime() - 8.0) < 0.5 && tab->currentRow() == 2; },
                          15'000))
        << "at " << playback->currentTime();

    // Left goes back 10 s (to the start), Right forward; with the search field focused Space types a space.
    ASSERT_TRUE(key("Left"));
    ASSERT_TRUE(spinUntil([&] { return playback->currentTime() < 3.0; }, 10'000)) << "at " << playback->currentTime();
    ASSERT_TRUE(key("Right"));
    ASSERT_TRUE(spinUntil([&] { return playback->currentTime() > 9.0; }, 10'000)) << "at " << playback->currentTime();
    QQuickItem* search = app->find("transcriptSearch");
    ASSERT_NE(search, nullptr);
    const bool playingBefore = playback->isPlaying();
    ASSERT_TRUE(clickAt(*app->window, search));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("plan ")}));
    ASSERT_TRUE(spinUntil([&] { return tab->query() == QStringLiteral("plan "); }, 10'000)) << tab->query().toStdString();
    EXPECT_EQ(playback->isPlaying(), playingBefore) << "typing in the search never toggles the player";

    // Leaving the tab stops the movie.
    app->model->workspace()->page()->selectTab(WorkspaceTab::Overview);
    EXPECT_TRUE(spinUntil([&] { return app->find("transcriptList") == nullptr; }, 10'000));
}

// A transcript hit with its moment opens the meeting on the Recording tab with the player at that moment.
TEST_F(RecordingWindow, ASearchHitsMomentOpensThePlayerThere)
{
    Meeting* m = takeWithTranscript(QStringLiteral("Spring plan"), QStringLiteral("spring-take.mov"));
    ASSERT_NE(m, nullptr);

    SearchPassage passage;
    passage.id = m->key() + QStringLiteral(":transcript#2");
    passage.source = SearchSource(m->key() + QStringLiteral(":transcript"), m->key(), m->title(), m->createdAt(), QString(),
                                  SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt, std::nullopt,
                                  QStringLiteral("recording"));
    passage.text = QStringLiteral("And last, who follows up.");
    passage.seconds = 8.0;
    QElapsedTimer opened;
    opened.start();
    AppSearchHost::open(*app->model, SearchHit(passage, 1.0), false);
    RecordingTab* tab = loadedTab(*app, 11);
    ASSERT_NE(tab, nullptr) << "the hit opens the Recording tab with its take";
    ASSERT_TRUE(spinUntil([&] { return std::abs(tab->playback()->currentTime() - 8.0) < 0.5; }, 15'000))
        << "at " << tab->playback()->currentTime();
    std::printf("search hit to the player at its moment: %lld ms\n", static_cast<long long>(opened.elapsed()));
    EXPECT_EQ(app->model->navigation().currentMeeting(), m);
    EXPECT_FALSE(app->model->navigation().pendingSeek()) << "the moment is taken once";
}
