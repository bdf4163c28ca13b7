// The meeting page's header, details, tabs and meeting options, on a virtual clock over an in-memory library.
#include "WorkspaceFixture.h"

#include "support/LogCapture.h"
#include "support/QuickPointer.h"
#include "support/HeldIncubation.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "ui/ViewKinds.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <set>

namespace {

int badgeOf(WorkspacePage* page, WorkspaceTab tab, int* count = nullptr)
{
    for (const QVariant& v : page->tabs()) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("value")).toInt() == static_cast<int>(tab)) {
            if (count)
                *count = m.value(QStringLiteral("count")).toInt();
            return m.value(QStringLiteral("badge")).toInt();
        }
    }
    return -1;
}

void storeSummary(Meeting* m, const QString& overview = QStringLiteral("We agreed on the plan."))
{
    MeetingSummary s;
    s.overview = overview;
    m->setSummaryJSON(QString::fromUtf8(s.encode()));
}

} // namespace

// The join and recap buttons follow the end of the meeting on the page's clock: the join button is primary until
// an hour after the end (three hours after creation without an end), then "Send recap" leads when a summary can
// be mailed.
TEST(WorkspacePage, TheHeaderButtonsFollowTheClock)
{
    struct Case {
        const char* name;
        bool link;
        bool ends;         // has an end date (at creation time); else ad hoc
        qint64 later;      // seconds after creation (and the end) when the page is read
        bool summary;
        bool over;
        bool recap;
    };
    const Case cases[] = {
        {"59 minutes after the end", true, true, 3540, true, false, false},
        {"just over an hour after the end", true, true, 3601, true, true, true},
        {"over without a summary", true, true, 7200, false, true, false},
        {"over with an empty summary", true, true, 7200, false, true, false},
        {"ad hoc, under three hours", false, false, 10799, true, false, false},
        {"ad hoc, over three hours", false, false, 10801, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture f;
        Meeting* m = f.meeting(QStringLiteral("event:1"), c.link ? QStringLiteral("https://meet.google.com/abc-defg-hij") : QString());
        if (c.ends) {
            m->setStartDate(f.now().addSecs(-1800));
            m->setEndDate(f.now());
        }
        if (c.summary)
            storeSummary(m);
        else if (QLatin1String(c.name).contains(QLatin1String("empty")))
            m->setSummaryJSON(QStringLiteral("{}"));
        f.time.clock.setNow(f.now().addSecs(c.later));
        WorkspacePage* page = f.open(m);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->isOver(), c.over);
        EXPECT_EQ(page->canSendRecap(), c.recap);
        EXPECT_EQ(page->hasLink(), c.link);
        EXPECT_EQ(page->joinTitle(), c.link ? QStringLiteral("Join") : QStringLiteral("Open notch"));
        EXPECT_EQ(page->joinLabel(), c.link ? QStringLiteral("Join meeting") : QStringLiteral("Open notch"));
        page->sendRecap();
        EXPECT_EQ(f.calls.contains(QStringLiteral("recap:event:1")), c.summary) << "no recap without a summary to mail";
    }
}

TEST(WorkspacePage, TheClockAloneMovesAnOpenPageFromJoinToRecap)
{
    WorkspaceFixture f;
    Meeting* m = f.meeting(QStringLiteral("event:2"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    m->setStartDate(f.now().addSecs(-1800));
    m->setEndDate(f.now());
    storeSummary(m);
    WorkspacePage* page = f.open(m);
    EXPECT_FALSE(page->isOver());
    f.time.clock.setNow(f.now().addSecs(3601));
    EXPECT_TRUE(f.reread()->isOver()) << "read again at the next redraw, no timer of the page's own";
    EXPECT_TRUE(page->canSendRecap());
}

// The workspace reads an open page again at every minute, so a view bound to it learns that the meeting is over
// without any other change; once detached it reads nothing more.
TEST(WorkspacePage, TheMinuteTickTellsTheViewsThatTheMeetingIsOver)
{
    WorkspaceFixture f;
    Meeting* m = f.meeting(QStringLiteral("event:2"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    m->setStartDate(f.now().addSecs(-1800));
    m->setEndDate(f.now());
    WorkspacePage* page = f.open(m);
    int told = 0;
    QObject::connect(page, &WorkspacePage::changed, [&] { ++told; });
    f.time.clock.advance(3540'000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 0) << "nothing moved in the first 59 minutes past the end";
    f.time.clock.advance(61'000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(page->isOver());

    f.workspace.detach();
    f.time.clock.advance(180'000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, 1);
}

TEST(WorkspacePage, TheDetailsRowNamesTheDayTimeLengthPlatformAndPeople)
{
    WorkspaceFixture f;
    Meeting* m = f.meeting(QStringLiteral("event:3"), QStringLiteral("https://zoom.us/j/123"));
    WorkspacePage* page = f.open(m);
    EXPECT_FALSE(page->whenLine().contains(QStringLiteral(" \u00B7 "))) << "no start: the day label alone";
    EXPECT_TRUE(page->lengthLine().isEmpty());
    m->setStartDate(f.now().addSecs(3600));
    m->setEndDate(f.now().addSecs(3600));
    page = f.reread();
    EXPECT_EQ(page->lengthLine(), QStringLiteral("0s")) << "an end equal to the start is a length of nothing";
    EXPECT_TRUE(page->whenLine().contains(QStringLiteral(" \u00B7 ")));
    m->setEndDate(f.now().addSecs(3600 + 5400));
    EXPECT_EQ(f.reread()->lengthLine(), QStringLiteral("1h 30m"));
    EXPECT_EQ(page->platform(), QStringLiteral("Zoom"));
    f.store.attach({{QStringLiteral("ana.lima@example.org"), QStringLiteral("Ana Lima")}, {QStringLiteral("bo@example.org"), std::nullopt}}, m);
    page = f.reread();
    EXPECT_EQ(page->faces().size(), 2);
    EXPECT_EQ(page->peopleNames(), QStringLiteral("Ana Lima, Bo"));
}

// The Files badge counts the meeting's own items (not the mirrors of pins); the Recording badge is live only for
// this meeting's take while the capture is busy; the Summary badge spins while the summary is queued or written.
TEST(WorkspacePage, TheTabsCarryTheirBadges)
{
    WorkspaceFixture f;
    Meeting* m = f.meeting(QStringLiteral("event:4"));
    Resource* pin = f.store.addLink(QUrl(QStringLiteral("https://example.org/brief")), QStringLiteral("Brief"), m);
    ASSERT_NE(pin, nullptr);
    pin->setPinID(QStringLiteral("pin-1"));
    WorkspacePage* page = f.open(m);
    int count = -1;
    EXPECT_EQ(badgeOf(page, WorkspaceTab::Files, &count), TabBadge::None) << "pinned mirrors do not count";
    f.store.addLink(QUrl(QStringLiteral("https://example.org/notes")), QStringLiteral("Notes"), m);
    EXPECT_EQ(badgeOf(f.reread(), WorkspaceTab::Files, &count), TabBadge::Count);
    EXPECT_EQ(count, 1);

    struct State { CaptureState state; bool live; };
    const State states[] = {
        {CaptureState::downloadingModel(0.4), true}, {CaptureState::preparing(), true}, {CaptureState::recording(), true},
        {CaptureState::paused(), true}, {CaptureState::stopping(), true}, {CaptureState::processing(), true},
        {CaptureState::idle(), false}, {CaptureState::failed(QStringLiteral("gone")), false},
    };
    f.capture.session().setRecordingMeeting(m);
    for (const State& s : states) {
        f.capture.setState(s.state);
        EXPECT_EQ(badgeOf(f.reread(), WorkspaceTab::Recording), s.live ? TabBadge::Live : TabBadge::None);
    }
    // Another meeting's take, and a record of this meeting that is another object with the same key.
    f.capture.setState(CaptureState::recording());
    f.capture.session().setRecordingMeeting(f.meeting(QStringLiteral("event:other")));
    EXPECT_EQ(badgeOf(f.reread(), WorkspaceTab::Recording), TabBadge::None);

    EXPECT_EQ(badgeOf(page, WorkspaceTab::Summary), TabBadge::None);
    f.queue.summarizing.insert(m->key());
    EXPECT_EQ(badgeOf(f.reread(), WorkspaceTab::Summary), TabBadge::Busy);
    for (WorkspaceTab plain : {WorkspaceTab::Overview, WorkspaceTab::Teleprompter, WorkspaceTab::Notes})
        EXPECT_EQ(badgeOf(page, plain), TabBadge::None) << WorkspaceTabs::rawValue(plain).toStdString();
}

// The tab bar writes the model's tab only when it changes; the back button reads the section it returns to;
// the search, join and whiteboard buttons ask the application for the meeting; the history card opens the earlier
// meeting on its Overview.
TEST(WorkspacePage, TheHeaderActionsGoThroughTheModel)
{
    WorkspaceFixture f;
    f.navigation.setSection(AppSection::Settings);
    Meeting* m = f.meeting(QStringLiteral("event:5"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    WorkspacePage* page = f.open(m);
    EXPECT_EQ(page->backTitle(), QStringLiteral("Settings"));
    page->selectTab(WorkspaceTab::Overview);
    page->selectTab(static_cast<WorkspaceTab>(99)); // no such tab
    page->selectTab(WorkspaceTab::Summary);
    page->openSearch();
    page->join();
    page->openWhiteboard();
    page->copyLink();
    EXPECT_EQ(f.calls, QStringList({QStringLiteral("tab:summary"), QStringLiteral("search:event:5"), QStringLiteral("join:event:5"),
                                    QStringLiteral("whiteboard:event:5")}));
    EXPECT_EQ(f.clipboard.text(), m->url());
    ASSERT_FALSE(f.statuses.empty());
    EXPECT_EQ(f.statuses.back().first, QStringLiteral("Link copied"));
    page->openPreviousMeeting();
    EXPECT_EQ(f.navigation.currentMeeting(), m) << "no earlier meeting: nothing opens";

    Meeting* earlier = f.meeting(QStringLiteral("event:4"), m->url());
    earlier->setStartDate(f.now().addSecs(-604800));
    storeSummary(earlier);
    m->setStartDate(f.now());
    page = f.reread();
    ASSERT_TRUE(page->hasBrief());
    page->openPreviousMeeting();
    EXPECT_EQ(f.navigation.currentMeeting(), earlier);
    EXPECT_EQ(f.navigation.tab(), WorkspaceTab::Overview);

    f.reread()->back();
    EXPECT_TRUE(f.calls.contains(QStringLiteral("close")));
    EXPECT_EQ(f.reread(), nullptr) << "closing the meeting leaves no page";
}

// The meeting options: the event is found by its id, else as the event whose stored meeting is this one; the
// menu shows only before the start, worded for whose event it is; a confirmation deletes through the calendars
// and never touches the meeting.
TEST(WorkspacePage, TheOptionsMenuRemovesAnUpcomingEventInItsOwnWords)
{
    WorkspaceFixture f;
    struct Case { int attendees; bool invited; const char* title; const char* words; };
    const Case cases[] = {
        {0, true, "Remove from calendar", "your calendar only"},
        {0, false, "Delete event", "This deletes the calendar event."},
        {2, false, "Cancel meeting", "notify its guests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const CalendarMeeting e = WorkspaceFixture::event(QStringLiteral("ev-%1").arg(c.attendees), f.now().addSecs(900), c.attendees, c.invited);
        f.calendar.events = {e};
        Meeting* m = f.store.workspace(e);
        ASSERT_NE(m, nullptr);
        WorkspacePage* page = f.open(m);
        EXPECT_TRUE(page->hasOptionsMenu());
        EXPECT_EQ(page->removalTitle(), QLatin1String(c.title));
        EXPECT_TRUE(page->removalMessage().contains(QLatin1String(c.words))) << page->removalMessage().toStdString();
    }
    // Found through the stored meeting of the event when the meeting carries no event id.
    const CalendarMeeting e = WorkspaceFixture::event(QStringLiteral("ev-key"), f.now().addSecs(900), 1);
    f.calendar.events = {e};
    Meeting* m = f.store.workspace(e);
    m->setCalendarEventID(std::nullopt);
    WorkspacePage* page = f.open(m);
    ASSERT_TRUE(page->scheduledEvent().has_value());
    EXPECT_EQ(page->scheduledEvent()->id, QStringLiteral("ev-key"));
    const QString notes = m->notes();
    page->removeEvent();
    EXPECT_TRUE(f.calls.contains(QStringLiteral("delete:ev-key")));
    EXPECT_EQ(m->notes(), notes);
    EXPECT_FALSE(m->isDeleted()) << "the meeting stays in the library";

    // A calendar that cannot remove events says so; nothing is reported as done.
    f.calendar.deletes = false;
    page->removeEvent();
    ASSERT_FALSE(f.statuses.empty());
    EXPECT_EQ(f.statuses.back().second, Workspace::StatusKind::error);

    // At the start the menu is gone; an event the agenda no longer holds leaves only "Remove meeting".
    f.time.clock.setNow(e.start);
    EXPECT_FALSE(f.reread()->hasOptionsMenu());
    f.calendar.events.clear();
    page = f.reread();
    EXPECT_FALSE(page->hasEvent());
    EXPECT_EQ(page->removalTitle(), QStringLiteral("Remove meeting"));
    EXPECT_TRUE(page->removalMessage().isEmpty());
}

// A tab whose view is not in this build names itself and what is missing, and the log says so once.
TEST(WorkspacePage, ATabWithoutItsViewSaysWhatIsMissing)
{
    LogCapture log;
    WorkspaceFixture f;
    WorkspacePage* page = f.open(f.meeting(QStringLiteral("event:6")));
    EXPECT_FALSE(page->viewOf(WorkspaceTab::Overview).isEmpty());
    for (WorkspaceTab tab : {WorkspaceTab::Teleprompter, WorkspaceTab::Files, WorkspaceTab::Recording, WorkspaceTab::Notes}) {
        const std::string raw = WorkspaceTabs::rawValue(tab).toStdString();
        if (!page->viewOf(tab).isEmpty())
            continue; // its view has arrived
        EXPECT_FALSE(page->missingOf(tab).isEmpty()) << raw;
        page->placeholderShown(tab);
        page->placeholderShown(tab);
        const QString title = page->titleOf(tab);
        EXPECT_EQ(log.messages().filter(QStringLiteral("workspace: the %1 tab has no view").arg(title)).size(), 1) << raw;
    }
}

// The page that slides out after back keeps its meeting while Home refreshes (the library changes, the clock
// ticks) and while the next meeting's page slides in; it goes when that page is left in turn.
TEST(WorkspacePage, TheLeavingPageOutlivesRefreshesUntilTheNextMeetingOpens)
{
    WorkspaceFixture f;
    Meeting* first = f.meeting(QStringLiteral("event:1"));
    Meeting* second = f.meeting(QStringLiteral("event:2"));
    QPointer<WorkspacePage> leaving = f.open(first);
    ASSERT_TRUE(leaving);

    f.navigation.setCurrentMeeting(nullptr);
    EXPECT_EQ(f.reread(), nullptr);
    for (int i = 0; i < 3; ++i) {
        f.workspace.refresh();
        f.workspace.libraryChanged();
        QCoreApplication::processEvents();
        f.reread();
    }
    ASSERT_TRUE(leaving) << "back to Home, then refreshes: the leaving page is still there";
    EXPECT_EQ(leaving->meeting(), first);
    EXPECT_EQ(leaving->title(), first->title());

    QPointer<WorkspacePage> next = f.open(second);
    ASSERT_TRUE(next);
    EXPECT_TRUE(leaving) << "kept while the next page slides in";
    f.navigation.setCurrentMeeting(first);
    QPointer<WorkspacePage> again = f.reread();
    EXPECT_FALSE(leaving) << "once the second page is left, the first one is gone";
    EXPECT_TRUE(next) << "and the second one slides out";
    ASSERT_TRUE(again);
    EXPECT_EQ(again->meeting(), first);
}

// The tour's stop is pushed into the page: touring while there is one (also before the first stop), the Summary
// tab scrolls to the follow-up card at the recap, and the page reads again after each push, telling the views when
// what it shows changed.
TEST(WorkspacePage, TheTourStopPushedInIsReadAgain)
{
    WorkspaceFixture f;
    WorkspacePage* page = f.open(f.meeting(QStringLiteral("event:7")));
    int told = 0;
    QObject::connect(page, &WorkspacePage::changed, [&] { ++told; });
    EXPECT_FALSE(page->touring());
    struct Step {
        std::optional<QString> stop;
        bool touring;
        QString scroll;
        int tells;
    };
    const Step steps[] = {
        {QString(), true, QString(), 1},
        {QStringLiteral("summary"), true, QString(), 0},
        {QStringLiteral("recap"), true, QStringLiteral("follow-up"), 1},
        {std::nullopt, false, QString(), 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.stop.value_or(QStringLiteral("(none)")).toStdString());
        told = 0;
        f.workspace.setTourStop(s.stop);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(page->touring(), s.touring);
        EXPECT_EQ(page->summaryScrollTarget(), s.scroll);
        EXPECT_EQ(told, s.tells);
    }
}

// The meeting's page as a window shows it, over an upcoming event: the options menu and the removal question are
// made only when first wanted, and real clicks still reach them: the options button opens the menu, its item
// asks in the event's own words, and "Keep meeting" closes the question with the event left alone.
TEST(WorkspacePage, TheOptionsMenuAndTheRemovalQuestionComeAtTheirFirstClick)
{
    WorkspaceFixture f;
    const CalendarMeeting e = WorkspaceFixture::event(QStringLiteral("ev-0"), f.now().addSecs(900), 0, false);
    f.calendar.events = {e};
    Meeting* m = f.store.workspace(e);
    ASSERT_NE(m, nullptr);
    WorkspacePage* page = f.open(m);
    ASSERT_TRUE(page->hasOptionsMenu());

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml")));
    QQuickWindow window;
    window.resize(1060, 720);
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(view.get());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1060, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

    auto* options = QuickPointer::find<QQuickItem>(root, QLatin1String("meetingOptions"));
    ASSERT_TRUE(options && options->isVisible());
    EXPECT_EQ(options->property("menu").value<QObject*>(), nullptr) << "no menu made with the page";
    EXPECT_EQ(root->property("confirmation").value<QObject*>(), nullptr) << "no question made with the page";
    QuickPointer::click(window, QuickPointer::centre(options));
    QObject* menu = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        menu = options->property("menu").value<QObject*>();
        return menu && menu->property("opened").toBool();
    })) << "the click opens the menu";
    QQuickItem* remove = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, remove), Q_ARG(int, 0));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->objectName(), QStringLiteral("removeFromCalendar"));
    ASSERT_TRUE(spinUntil([&] { return remove->isVisible() && remove->width() > 0; }));
    QuickPointer::click(window, QuickPointer::centre(remove));
    QObject* question = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        question = root->property("confirmation").value<QObject*>();
        return question && question->property("opened").toBool();
    })) << "the menu's item asks first";
    auto* content = question->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    auto* title = QuickPointer::find<QQuickItem>(content, QLatin1String("removalTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), page->removalTitle());
    auto* keep = QuickPointer::find<QQuickItem>(content, QLatin1String("keepButton"));
    ASSERT_TRUE(keep);
    ASSERT_TRUE(spinUntil([&] { return keep->width() > 0; }));
    QuickPointer::click(window, QuickPointer::centre(keep));
    EXPECT_TRUE(spinUntil([&] { return !question->property("opened").toBool(); })) << "Keep meeting closes it";
    EXPECT_FALSE(f.calls.join(QLatin1Char(' ')).contains(QLatin1String("delete:"))) << "the event stays";
}

// The header of an upcoming event's page (copy link, join, the options menu) in the page column of windows from
// one let go narrower than its smallest size (640 points, the sidebar taking 215) to a wide one. Every tab's title
// is whole inside the page, none covers another and the tab view starts below them; the action buttons are there,
// labelled or as symbols, between the search button and the options; and in the narrow window a click on the last
// tab, wrapped below the others, selects it with the underline under its title.
TEST(WorkspacePage, TheHeadersTabsAndActionsAreWholeInANarrowWindow)
{
    WorkspaceFixture f;
    CalendarMeeting e = WorkspaceFixture::event(QStringLiteral("ev-0"), f.now().addSecs(900), 2, false);
    e.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    f.calendar.events = {e};
    Meeting* m = f.store.workspace(e);
    ASSERT_NE(m, nullptr);
    m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    WorkspacePage* page = f.open(m);
    ASSERT_TRUE(page->hasOptionsMenu() && page->hasLink() && !page->isOver());

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml")));
    QQuickWindow window;
    window.resize(1600 - 215, 720);
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(view.get());
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

    const QStringList titles{"Overview", "Teleprompter", "Files", "Recording", "Summary", "Notes"};
    std::set<QString> variantsSeen;
    for (const int windowWidth : {640, 700, 820, 1060, 1600}) {
        SCOPED_TRACE(windowWidth);
        root->setSize(QSizeF(windowWidth - 215, 720));
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        ASSERT_TRUE(spinUntil([&] { return frames.count() >= 1; }));
        const QRectF pane = QuickPointer::sceneRect(root);
        auto* tabs = QuickPointer::find<QQuickItem>(root, QLatin1String("workspaceTabs"));
        auto* content = QuickPointer::find<QQuickItem>(root, QLatin1String("workspaceContent"));
        ASSERT_TRUE(tabs && content);
        std::vector<QRectF> shown;
        for (const QString& title : titles) {
            std::vector<QQuickItem*> found;
            QuickPointer::collectWith(tabs, "text", title, found);
            ASSERT_EQ(found.size(), 1u) << title.toStdString();
            QQuickItem* text = found.front();
            const QRectF box = QuickPointer::sceneRect(text);
            EXPECT_TRUE(text->isVisible() && text->width() >= text->property("implicitWidth").toReal() - 0.5)
                << title.toStdString() << " is cut";
            EXPECT_TRUE(pane.contains(box)) << title.toStdString() << " leaves the page at x " << box.right() << " of "
                                            << pane.right();
            for (size_t i = 0; i < shown.size(); ++i)
                EXPECT_FALSE(shown[i].intersects(box)) << title.toStdString() << " covers " << titles[int(i)].toStdString();
            EXPECT_LE(box.bottom(), QuickPointer::sceneRect(content).top()) << title.toStdString() << " runs under the tab view";
            shown.push_back(box);
        }

        auto* search = QuickPointer::find<QQuickItem>(root, QLatin1String("searchButton"));
        auto* options = QuickPointer::find<QQuickItem>(root, QLatin1String("meetingOptions"));
        ASSERT_TRUE(search && options && options->isVisible());
        QQuickItem* group = nullptr;
        for (const char* name : {"actionsLabelled", "actionsCompact"}) {
            auto* item = QuickPointer::find<QQuickItem>(root, QLatin1String(name));
            if (item && item->isVisible()) {
                EXPECT_EQ(group, nullptr) << "both kinds of actions show";
                group = item;
                variantsSeen.insert(QLatin1String(name));
            }
        }
        ASSERT_NE(group, nullptr) << "no actions at all";
        EXPECT_LE(QuickPointer::sceneRect(search).right(), QuickPointer::sceneRect(group).left());
        EXPECT_LE(QuickPointer::sceneRect(group).right(), QuickPointer::sceneRect(options).left());
        EXPECT_TRUE(pane.contains(QuickPointer::sceneRect(options)));
        for (const char* name : {"copyLinkButton", "joinButton"}) {
            auto* button = QuickPointer::find<QQuickItem>(group, QLatin1String(name));
            ASSERT_TRUE(button) << name;
            EXPECT_TRUE(button->isVisible() && button->width() >= 24 && QuickPointer::sceneRect(group).contains(QuickPointer::sceneRect(button))) << name;
        }
    }
    EXPECT_EQ(variantsSeen, (std::set<QString>{"actionsLabelled", "actionsCompact"}))
        << "the narrow windows show the actions as symbols, the wide ones with their titles";

    // Back to the narrow window: the last tab lies on a row of its own below the first, and a real click picks it.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    root->setSize(QSizeF(640 - 215, 720));
    ASSERT_TRUE(spinUntil([&] { return frames.count() >= 1; }));
    auto* tabs = QuickPointer::find<QQuickItem>(root, QLatin1String("workspaceTabs"));
    std::vector<QQuickItem*> found;
    QuickPointer::collectWith(tabs, "text", QStringLiteral("Notes"), found);
    ASSERT_EQ(found.size(), 1u);
    QQuickItem* notes = found.front();
    std::vector<QQuickItem*> first;
    QuickPointer::collectWith(tabs, "text", QStringLiteral("Overview"), first);
    ASSERT_TRUE(spinUntil([&] { return QuickPointer::sceneRect(notes).top() > QuickPointer::sceneRect(first.front()).bottom(); })) << "Notes is not wrapped";
    QuickPointer::click(window, QuickPointer::centre(notes));
    ASSERT_TRUE(spinUntil([&] { return f.navigation.tab() == WorkspaceTab::Notes; })) << "the click missed the tab";
    ASSERT_EQ(f.reread(), page);
    ASSERT_EQ(page->tab(), WorkspaceTab::Notes);
    auto* underline = QuickPointer::find<QQuickItem>(tabs, QLatin1String("tabUnderline"));
    ASSERT_TRUE(underline);
    ASSERT_TRUE(spinUntil([&] {
        const QRectF line = QuickPointer::sceneRect(underline), title = QuickPointer::sceneRect(notes);
        return qAbs(line.left() - title.left()) < 0.5 && qAbs(line.width() - title.width()) < 0.5 && line.top() >= title.bottom()
               && line.top() <= title.bottom() + 12;
    })) << "the underline stays under the first row";
}

// The page's first tab view is made in steps between frames (the page is drawn without waiting for it); a tab
// picked while that view is on its way wins, whether its file is still being read, its objects are being made, or
// it is already shown. The picked tab's view is shown with its page and stays, the one underway never lands over
// it, and no view comes up without its page.
TEST(WorkspacePage, ATabPickedWhileTheFirstTabIsStillBeingMadeIsTheOneShown)
{
    enum class Moment { FileBeingRead, ObjectsBeingMade, FirstShown };
    struct Case {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"its file still being read", Moment::FileBeingRead},
        {"its objects being made", Moment::ObjectsBeingMade},
        {"once it is shown", Moment::FirstShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture f;
        Meeting* m = f.meeting(QStringLiteral("event:6"));
        ASSERT_NE(m, nullptr);
        WorkspacePage* page = f.open(m);
        ASSERT_EQ(page->tab(), WorkspaceTab::Overview);

        // A fresh engine, so the first tab's file is read anew, as at the first meeting of a launch.
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        HeldIncubation incubation;
        engine.setIncubationController(&incubation);
        QStringList warnings;
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors)
                warnings << e.toString();
        });
        QQuickWindow window;
        window.resize(1060, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml")));
        std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(view.get());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1060, 720));
        auto* tabView = QuickPointer::find<QQuickItem>(root, QLatin1String("tabView"));
        ASSERT_TRUE(tabView);
        auto shown = [&] { return tabView->property("item").value<QQuickItem*>(); };
        EXPECT_EQ(shown(), nullptr) << "the first tab's view is made with the page";

        switch (c.moment) {
        case Moment::FileBeingRead:
            break;
        case Moment::ObjectsBeingMade:
            ASSERT_TRUE(spinUntil([&] { return incubation.underway(); })) << "the view is never begun";
            ASSERT_EQ(shown(), nullptr);
            break;
        case Moment::FirstShown:
            ASSERT_TRUE(spinUntil([&] {
                incubation.step();
                return shown() != nullptr;
            })) << "the first tab never shows";
            EXPECT_NE(QuickPointer::find<QQuickItem>(shown(), QLatin1String("preparationSection")), nullptr);
            EXPECT_EQ(shown()->property("page").value<QObject*>(), page);
            break;
        }

        f.navigation.setTab(WorkspaceTab::Notes);
        ASSERT_EQ(f.reread(), page);
        ASSERT_EQ(page->tab(), WorkspaceTab::Notes);
        auto shownIsNotes = [&] { return shown() && QuickPointer::find<QQuickItem>(shown(), QLatin1String("notesTab")) != nullptr; };
        ASSERT_TRUE(spinUntil([&] {
            incubation.step();
            return shownIsNotes() && !incubation.underway() && tabView->opacity() == 1;
        })) << "the picked tab never shows, or does not fade in";
        // Whatever was on its way is done or dropped by now; a few more turns for anything left to land.
        for (int i = 0; i < 5; ++i) {
            incubation.step();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The view let go is deleted later; outside a running event loop that is done here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shownIsNotes()) << "the first tab's view landed over the picked one";
        EXPECT_EQ(shown()->property("page").value<QObject*>(), page) << "the Notes view has not its page";
        EXPECT_EQ(QuickPointer::find<QQuickItem>(root, QLatin1String("preparationSection")), nullptr);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
}
