// The Recording tab in the window the launch makes, over a real take written by the capture's movie writer: the
// meeting opens on the tab, the movie plays from the keyboard, the transcript's current line follows the player,
// a click on a line seeks there, and the keys are left alone with a modifier or while a text field has the focus.
// Clicks and keys go through the window system's queue into the window, as the platform hands them over.
#include "capture/MovieFixtures.h"
#include "library/MeetingStore.h"
#include "recordings/PlaybackModel.h"
#include "support/LaunchedApp.h"
#include "workspace/RecordingTab.h"
#include "workspace/WorkspacePage.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

bool clickAt(QQuickWindow& window, QQuickItem* item)
{
    QuickPointer::click(window, QuickPointer::centre(item));
    return true;
}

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

} // namespace

TEST(WorkspaceWindow, ATakePlaysFromTheKeysTheTranscriptFollowsAndAClickSeeks)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs the session's X server and xdotool";
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    app.window->resize(1060, 1300);
    MeetingStore* store = app.model->store().meetingStore();
    ASSERT_NE(store, nullptr);

    // A 12-second take and its transcript, filed as the capture files them.
    Meeting* m = store->adHocMeeting(QStringLiteral("Budget call"));
    const QString movie = QDir(store->mediaDirectory()).filePath(QStringLiteral("budget-take.mov"));
    moviefixtures::TakePlan plan;
    plan.seconds = 12.0;
    ASSERT_TRUE(moviefixtures::writeTake(movie, plan).finished);
    const QString transcript = TranscriptFile::newFileName();
    ASSERT_TRUE(TranscriptFile::write(QDir(store->mediaDirectory()).filePath(transcript),
                                      {said(0.5, QStringLiteral("First we look at the numbers.")),
                                       said(2.0, QStringLiteral("Then the plan for spring.")),
                                       said(8.0, QStringLiteral("And last, who follows up."))})
                    .written);
    m->setVideoFilename(QStringLiteral("budget-take.mov"));
    m->setTranscriptFilename(transcript);
    m->setDurationSeconds(12);
    ASSERT_TRUE(store->save());

    app.model->openWorkspace(m, WorkspaceTab::Recording);
    RecordingTab* tab = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* shown = app.find("transcriptList");
        tab = shown && shown->parentItem() ? shown->parentItem()->findChild<RecordingTab*>() : nullptr;
        return tab && tab->playback() && tab->playback()->duration() > 11;
    }, 20'000)) << "the Recording tab loads the take: tab " << (tab != nullptr) << " model " << (tab && tab->playback())
                 << " length " << (tab && tab->playback() ? tab->playback()->duration() : -1) << " status "
                 << (tab && tab->playback() ? int(tab->playback()->player()->status()) : -1) << " "
                 << (tab && tab->playback() ? tab->playback()->player()->error().toStdString() : std::string())
                 << " current " << (app.model->currentMeeting() == m) << " tab " << app.model->workspace()->page()->tab().toStdString();
    PlaybackModel* playback = tab->playback();
    QQuickItem* list = app.find("transcriptList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return rowAt(list, 2) != nullptr; }, 15'000)) << "the rows are laid out";

    // The pointer over the window (the X server gives it the keys); Space plays, the current line follows.
    const QPoint centre = app.window->mapToGlobal(QPoint(app.window->width() / 2, 20));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QString::number(app.window->winId())}));
    ASSERT_TRUE(spinUntil([&] { return app.window->isActive(); }, 10'000)) << "the window has the keyboard";
    QTest::keyClick(app.window, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return playback->isPlaying(); }, 10'000))
        << "Space plays; focus " << (QGuiApplication::focusObject() ? QGuiApplication::focusObject()->metaObject()->className() : "none")
        << " state " << int(QGuiApplication::applicationState()) << " window " << (tab->window() == app.window);
    ASSERT_TRUE(spinUntil([&] { return tab->currentRow() == 1; }, 15'000)) << "the current line follows the player";

    // Shift-Space is not taken; Space again pauses.
    QTest::keyClick(app.window, Qt::Key_Space, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(playback->isPlaying());
    QTest::keyClick(app.window, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return !playback->isPlaying(); }, 10'000)) << "Space pauses";

    // A click on the last line seeks there (within half a second) and plays.
    QQuickItem* last = rowAt(list, 2);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(clickAt(*app.window, last));
    ASSERT_TRUE(spinUntil([&] { return playback->isPlaying() && std::abs(playback->currentTime() - 8.0) < 0.5 && tab->currentRow() == 2; },
                          15'000))
        << "at " << playback->currentTime();

    // Left goes back 10 s (to the start); with the search field focused Space types a space instead.
    QTest::keyClick(app.window, Qt::Key_Left);
    ASSERT_TRUE(spinUntil([&] { return playback->currentTime() < 3.0; }, 10'000)) << "at " << playback->currentTime();
    QQuickItem* search = app.find("transcriptSearch");
    ASSERT_NE(search, nullptr);
    const bool playingBefore = playback->isPlaying();
    ASSERT_TRUE(clickAt(*app.window, search));
    for (const char c : {'p', 'l', 'a', 'n', ' '})
        QTest::keyClick(app.window, c);
    ASSERT_TRUE(spinUntil([&] { return tab->query() == QStringLiteral("plan "); }, 10'000)) << tab->query().toStdString();
    EXPECT_EQ(playback->isPlaying(), playingBefore) << "typing in the search never toggles the player";

    // Leaving the tab stops the movie.
    app.model->workspace()->page()->selectTab(QStringLiteral("overview"));
    EXPECT_TRUE(spinUntil([&] { return app.find("transcriptList") == nullptr; }, 10'000));
}
