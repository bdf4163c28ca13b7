// The meeting page in the window the launch makes: a click on a recent recording on Home opens its page, the
// header's buttons follow the clock, a tab without its view says what is missing, and back returns to Home; what
// is typed into the Teleprompter and Notes tabs is still there after a relaunch.
#include "library/MeetingStore.h"
#include "library/TranscriptLine.h"
#include "support/LaunchedApp.h"
#include "workspace/WorkspacePage.h"

#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QQuickItem* visibleItem(LaunchedWindow& app, const char* name)
{
    QQuickItem* item = app.find(name);
    return item && item->isVisible() && item->opacity() > 0 ? item : nullptr;
}

bool clickOn(LaunchedWindow& app, QQuickItem* item)
{
    if (!item)
        return false;
    QuickPointer::click(*app.window, QuickPointer::centre(item));
    return true;
}

// Whether the meeting page has come to rest. An opening page slides in from the trailing edge, and while it does
// its tabs may still lie beyond the window's edge (or outside the clipped page column), where a click reaches
// nothing: the page's slot is at 0 and fully shown once the slide is over.
bool pageAtRest(LaunchedWindow& app)
{
    for (QQuickItem* item = app.find("workspaceHeader"); item; item = item->parentItem())
        if (item->objectName().startsWith(QLatin1String("pageSlot")))
            return item->x() == 0 && item->opacity() == 1;
    return false;
}

// A click on the page's tab titled `title`, once the page is at rest; true once the page shows that tab.
bool clickTab(LaunchedWindow& app, const QString& title)
{
    QQuickItem* tabs = visibleItem(app, "workspaceTabs");
    if (!tabs || !spinUntil([&] { return pageAtRest(app); }, 15'000))
        return false;
    std::vector<QQuickItem*> found;
    QuickPointer::collectWith(tabs, "text", title, found);
    if (found.empty() || !clickOn(app, found.front()))
        return false;
    WorkspacePage* page = app.model->workspace()->page();
    return page && spinUntil([&] { return page->titleOf(page->tab()) == title; }, 15'000);
}

// The open meeting's recent-recording row on Home, clicked; true once its page shows.
bool openFromHome(LaunchedWindow& app, Meeting* m)
{
    std::vector<QQuickItem*> rows;
    if (!spinUntil([&] {
            rows = QuickPointer::itemsWith(*app.window, "key", m->key());
            return !rows.empty() && rows.front()->width() > 0 && QuickPointer::centre(rows.front()).y() < app.window->height();
        }, 15'000))
        return false;
    clickOn(app, rows.front());
    return spinUntil([&] { return app.model->navigation().currentMeeting() == m && visibleItem(app, "meetingTitle"); }, 15'000);
}

// One key press and release per character, into the window's focused item.
void type(LaunchedWindow& app, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(app.window, *c);
}

// The text editor of the tab shown, once it is on screen and painted.
QQuickItem* editorOf(LaunchedWindow& app, const char* tab)
{
    QQuickItem* text = nullptr;
    spinUntil([&] {
        // The Teleprompter tab holds its editor page in `page`; the Notes tab is the page itself.
        QQuickItem* page = visibleItem(app, tab);
        if (page && page->property("page").value<QQuickItem*>())
            page = page->property("page").value<QQuickItem*>();
        QQuickItem* editor = page ? page->property("editor").value<QQuickItem*>() : nullptr;
        text = editor ? editor->property("textEdit").value<QQuickItem*>() : nullptr;
        return text && text->width() > 0;
    }, 15'000);
    return text;
}

} // namespace

TEST(WorkspaceWindow, ARecentRecordingOpensItsPageAndBackReturnsHome)
{
    ScopedVirtualTime time;
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    // Every warning the views give on the way, above all those of a page read after it was let go.
    QStringList warnings;
    QObject::connect(app.delegate->engine(), &QQmlEngine::warnings, app.window, [&](const QList<QQmlError>& errors) {
        for (const QQmlError& e : errors)
            warnings << e.toString();
    });
    // Tall enough that Home's recent recordings are on screen below its other blocks.
    app.window->resize(1060, 2400);
    MeetingStore* store = app.model->store().meetingStore();
    ASSERT_NE(store, nullptr);

    // A recorded meeting that ended 30 minutes ago, with a summary and a link.
    Meeting* m = store->adHocMeeting(QStringLiteral("Roadmap sync"));
    m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    m->setStartDate(time.clock.now().addSecs(-3600));
    m->setEndDate(time.clock.now().addSecs(-1800));
    m->setVideoFilename(QStringLiteral("roadmap.mov"));
    MeetingSummary summary;
    summary.overview = QStringLiteral("We agreed on the roadmap.");
    m->setSummaryJSON(QString::fromUtf8(summary.encode()));
    ASSERT_TRUE(store->save());
    app.model->reloadRecordings();

    // Home lists it; a click on its row opens the page.
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows = QuickPointer::itemsWith(*app.window, "key", m->key());
        return !rows.empty() && rows.front()->width() > 0;
    }, 15'000)) << "Home shows the recording";
    QQuickItem* row = rows.front();
    ASSERT_TRUE(spinUntil([&] { return QuickPointer::centre(row).y() < app.window->height(); })) << "the row is on screen";
    ASSERT_TRUE(clickOn(app, row));
    ASSERT_TRUE(spinUntil([&] { return app.model->navigation().currentMeeting() == m; }, 15'000));
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "meetingTitle") != nullptr; }, 15'000));
    EXPECT_EQ(app.find("meetingTitle")->property("text").toString(), QStringLiteral("Roadmap sync"));
    EXPECT_EQ(app.find("backButton")->property("text").toString(), QStringLiteral("Home"));

    // Within the hour after the end: the primary join button, no recap yet.
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "joinButton") != nullptr; }));
    EXPECT_EQ(visibleItem(app, "sendRecapButton"), nullptr);
    // The minute tick after the hour is over: "Join" steps back and "Send recap" leads.
    time.clock.advance(31 * 60'000);
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "sendRecapButton") != nullptr; }, 15'000));
    EXPECT_NE(visibleItem(app, "joinAfterButton"), nullptr);
    EXPECT_EQ(visibleItem(app, "joinButton"), nullptr);

    // A recording opens on the Recording tab; while its view is not in this build the tab names what is missing.
    WorkspacePage* page = app.model->workspace()->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tab(), WorkspaceTab::Recording);
    if (page->viewOf(WorkspaceTab::Recording).isEmpty()) {
        ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "missingTab") != nullptr; }, 15'000));
        EXPECT_EQ(app.find("missingTab")->property("title").toString(), QStringLiteral("Recording"));
    }
    // The Overview shows the summary section with its own "Send recap".
    page->selectTab(WorkspaceTab::Overview);
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "summarySection") != nullptr; }, 15'000));
    EXPECT_NE(visibleItem(app, "overviewSendRecap"), nullptr);

    // Back returns to Home.
    ASSERT_TRUE(clickOn(app, visibleItem(app, "backButton")));
    ASSERT_TRUE(spinUntil([&] { return app.model->navigation().currentMeeting() == nullptr; }, 15'000));
    EXPECT_TRUE(spinUntil([&] { return !QuickPointer::itemsWith(*app.window, "key", m->key()).empty(); }, 15'000))
        << "Home again";
    // The page slides out and goes while Home refreshes, reading its own meeting to the end.
    app.model->workspace()->refresh();
    EXPECT_TRUE(spinUntil([&] { return app.find("workspaceHeader") == nullptr; }, 15'000)) << "the page has left";
    EXPECT_TRUE(warnings.filter(QStringLiteral("TypeError")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(WorkspaceWindow, WhatIsTypedIntoTheTeleprompterAndNotesTabsOutlivesARelaunch)
{
    QString key;
    {
        LaunchedWindow app;
        ASSERT_NE(app.window, nullptr);
        app.window->resize(1060, 2400);
        MeetingStore* store = app.model->store().meetingStore();
        ASSERT_NE(store, nullptr);
        Meeting* m = store->adHocMeeting(QStringLiteral("Pitch rehearsal"));
        m->setStartDate(QDateTime::currentDateTime().addSecs(-3600));
        m->setEndDate(QDateTime::currentDateTime().addSecs(-1800));
        m->setVideoFilename(QStringLiteral("pitch.mov"));
        ASSERT_TRUE(store->save());
        key = m->key();
        app.model->reloadRecordings();
        ASSERT_TRUE(openFromHome(app, m));

        // The Teleprompter tab: a click into its editor, then keys.
        ASSERT_TRUE(clickTab(app, QStringLiteral("Teleprompter"))) << "the tab takes a click once the page is in place";
        QQuickItem* script = editorOf(app, "teleprompterTab");
        ASSERT_NE(script, nullptr) << "the Teleprompter tab shows its editor";
        QSignalSpy saved(store, &MeetingStore::saved);
        ASSERT_TRUE(clickOn(app, script));
        ASSERT_TRUE(spinUntil([&] { return script->hasActiveFocus(); }));
        type(app, "Open with the numbers");
        ASSERT_TRUE(spinUntil([&] { return m->script() == QStringLiteral("Open with the numbers"); }, 15'000))
            << m->script().toStdString();
        ASSERT_TRUE(spinUntil([&] { return saved.count() >= 1; }, 15'000)) << "saved after the pause";

        // The Notes tab, left for the Overview before its pause ends: leaving saves what was typed.
        ASSERT_TRUE(clickTab(app, QStringLiteral("Notes")));
        QQuickItem* notes = editorOf(app, "notesTab");
        ASSERT_NE(notes, nullptr) << "the Notes tab shows its editor";
        ASSERT_TRUE(clickOn(app, notes));
        ASSERT_TRUE(spinUntil([&] { return notes->hasActiveFocus(); }));
        type(app, "Ask about hiring");
        saved.clear();
        ASSERT_TRUE(clickTab(app, QStringLiteral("Overview")));
        ASSERT_TRUE(spinUntil([&] { return saved.count() >= 1; }, 15'000)) << "leaving the tab saves";
        EXPECT_EQ(m->notes(), QStringLiteral("Ask about hiring"));
    }

    // A second launch reads both back from the library file.
    LaunchedWindow again;
    ASSERT_NE(again.window, nullptr);
    MeetingStore* store = again.model->store().meetingStore();
    ASSERT_NE(store, nullptr);
    Meeting* m = store->fetch(key);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->script(), QStringLiteral("Open with the numbers"));
    EXPECT_EQ(m->notes(), QStringLiteral("Ask about hiring"));
}

using QuickPointer::sceneRect;

namespace {
// A meeting of the launched app's store titled `title`, from `start` for `minutes`.
Meeting* meetingAt(LaunchedWindow& app, const char* title, const QDateTime& start, int minutes)
{
    Meeting* m = app.model->store().meetingStore()->adHocMeeting(QString::fromUtf8(title));
    m->setStartDate(start);
    m->setEndDate(start.addSecs(minutes * 60));
    return m;
}
} // namespace

// The header's search button at the window's smallest width, where it loses its text, and at widths where it
// keeps it: its symbol, text and key cap ("Ctrl+F", wider than the two glyphs the button's widths were made for)
// lie inside the button side by side, and the button stays clear of the action buttons beside it.
TEST(WorkspaceWindow, TheSearchButtonsKeyCapNeverCoversItsSymbolOrText)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    MeetingStore* store = app.model->store().meetingStore();
    ASSERT_NE(store, nullptr);
    Meeting* m = meetingAt(app, "Design review", QDateTime::currentDateTime().addSecs(1800), 30);
    m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    ASSERT_TRUE(store->save());
    // Opened from Recordings, the longest back button's title.
    app.model->navigation().setSection(AppSection::Recordings);
    app.model->navigation().openMeeting(m, WorkspaceTab::Overview);
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "searchButton") != nullptr; }, 15'000));

    // At the smallest width a calendar event's page, with its options menu, shows the narrow search button; this
    // page has no options menu, so the window is let go 120 points narrower to give its header as little room.
    const int smallest = app.window->minimumWidth();
    app.window->setMinimumWidth(smallest - 120);
    for (const int width : {smallest - 120, smallest, 1060, 1600}) {
        SCOPED_TRACE(width);
        app.window->resize(width, 760);
        QSignalSpy frames(app.window, &QQuickWindow::frameSwapped);
        ASSERT_TRUE(spinUntil([&] { return app.window->width() == width && frames.count() >= 2 && pageAtRest(app); }, 15'000));
        QQuickItem* button = visibleItem(app, "searchButton");
        QQuickItem* glyph = visibleItem(app, "searchGlyph");
        QQuickItem* key = visibleItem(app, "searchKey");
        ASSERT_TRUE(button && glyph && key);
        const QRectF box = sceneRect(button);
        std::vector<QRectF> parts{sceneRect(glyph)};
        if (QQuickItem* text = visibleItem(app, "searchText"))
            parts.push_back(sceneRect(text));
        parts.push_back(sceneRect(key));
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(box.contains(parts[i])) << "part " << i << " leaves the button";
            if (i > 0)
                EXPECT_LE(parts[i - 1].right() + 8, parts[i].left() + 0.5) << "part " << i << " is not 8 points clear of the one before it";
        }
        for (const char* actions : {"actionsLabelled", "actionsCompact"})
            if (QQuickItem* group = visibleItem(app, actions))
                EXPECT_LE(box.right(), sceneRect(group).left()) << actions;
    }
}

// The Recording tab of a meeting whose transcript is long enough to scroll. It opens at its top, the deleted-video
// notice in view, although what the list's header carries grows after the first rows are laid out; then the video
// comes back (Undo after "Delete video") and the notice gives way to the player. The tab stays at its top, so the
// player is seen whole, rather than keeping the rows where they were and pushing the player up out of view.
TEST(WorkspaceWindow, TheRecordingTabOpensAtItsTopAndStaysThereWhenTheVideoComesBack)
{
    LaunchedWindow app;
    ASSERT_NE(app.window, nullptr);
    app.window->resize(1060, 720);
    MeetingStore* store = app.model->store().meetingStore();
    ASSERT_NE(store, nullptr);
    Meeting* m = meetingAt(app, "Budget review", QDateTime::currentDateTime().addDays(-1), 30);
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 60; ++i) {
        TranscriptLine line;
        line.speaker = i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        line.start = i * 4.0;
        line.text = QStringLiteral("Line %1 of the budget talk").arg(i);
        lines.push_back(line);
    }
    ASSERT_TRUE(TranscriptFile::write(store->mediaDirectory() + QStringLiteral("/budget.json"), lines).written);
    m->setTranscriptFilename(QStringLiteral("budget.json"));
    m->setVideoDeletedAt(QDateTime::currentDateTime());
    ASSERT_TRUE(store->save());
    app.model->navigation().openMeeting(m, WorkspaceTab::Recording);
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "deletedVideoNotice") != nullptr && pageAtRest(app); }, 15'000));
    QQuickItem* list = visibleItem(app, "transcriptList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return list->property("contentHeight").toReal() > list->height(); }, 15'000));
    const auto atTop = [&] { return list->property("contentY").toReal() <= list->property("originY").toReal() + 0.5; };
    ASSERT_TRUE(atTop());

    m->setVideoFilename(QStringLiteral("budget.mov"));
    m->setVideoDeletedAt(std::nullopt);
    ASSERT_TRUE(store->save());
    ASSERT_TRUE(spinUntil([&] { return visibleItem(app, "recordingPlayer") != nullptr; }, 15'000));
    QSignalSpy frames(app.window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(spinUntil([&] { return frames.count() >= 2; }));
    EXPECT_TRUE(atTop()) << "contentY " << list->property("contentY").toReal() << ", originY "
                         << list->property("originY").toReal();
    QQuickItem* player = visibleItem(app, "recordingPlayer");
    ASSERT_NE(player, nullptr);
    EXPECT_GE(QuickPointer::sceneRect(player).top(), QuickPointer::sceneRect(list).top()) << "the player's top is out of view";
}
