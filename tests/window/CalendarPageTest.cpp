// The Calendar page in a Qt Quick window over the window model and its calendar feed: rows by day with the
// calendar colour, Join only under the pointer, the removal confirmation's wording and buttons through real
// clicks, and the empty page's setup card and empty state by access and account.
#include "base/DateFormat.h"
#include "base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "doubles/WatchedPermissions.h"
#include "library/MeetingStore.h"
#include "preferences/DisplayLabels.h"
#include "support/BindingLoops.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/CalendarFeed.h"
#include "window/FindTimeRules.h"
#include "window/HomeStatus.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The desktop's answers: everything allowed but its calendars, which are still to ask for.
FixtureAppModel::Options calendarToAskFor(std::shared_ptr<FakePermissionAnswers> answers)
{
    // The blanket grant has to come first: set the other way round, it would cover the calendar
    // answer as well and there would be nothing left to ask for.
    answers->all(DesktopGrant::granted);
    answers->calendar = DesktopGrant::needed;
    return watchedPermissions(std::move(answers));
}

// Member order matters here. The app model is initialised from the answers declared above it, and
// the page is declared after the models, engine and view it uses, so it is destroyed before them.
struct PageWindow {
    std::shared_ptr<FakePermissionAnswers> answers = std::make_shared<FakePermissionAnswers>();
    FixtureAppModel app{calendarToAskFor(answers)};
    CalendarFeed feed;
    WindowModel window;
    QQmlEngine engine;
    QQuickWindow view;
    std::unique_ptr<QObject> root;
    QString error;

    // A page that fails to load leaves root null, the QML errors in error and the view unshown,
    // because a constructor cannot use ASSERT. Tests that go on to use the page check root first.
    // The access argument sets the feed's flag only; the desktop's own calendar grant stays at
    // needed either way.
    explicit PageWindow(const std::vector<CalendarMeeting>& meetings, bool access = true)
    {
        feed.setCalendarAccessGranted(access);
        feed.setUpcoming(meetings);
        app->permissions().watcher()->refresh();
        window.setAppModel(&app.model(), &feed);
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        // The page is built from this string. The URL needs no file behind it: it serves as the
        // base for relative addresses and as the name in error messages.
        component.setData("import QtQuick\nimport Mivo.Window\nCalendarView { width: 900; height: 700 }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/Page.qml")));
        // Initial properties are in place before the component completes, so the view's bindings
        // do not first run without a model.
        root.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&window)}}));
        if (!root) {
            error = component.errorString();
            return;
        }
        view.resize(900, 700);
        // This sets the visual parent, which makes the page render and receive events in the view.
        // Ownership stays with root.
        qobject_cast<QQuickItem*>(root.get())->setParentItem(view.contentItem());
        view.show();
        QCoreApplication::processEvents();
    }
    QQuickItem* find(const QString& name) const { return find(view.contentItem(), name); }
    // Depth first through the visual children, first match wins, and the starting item itself is
    // not tested. Items made by a repeater or list view may have no QObject parent on the page, so
    // findChild alone could miss them. Rows share names such as joinButton, so pass a row as the
    // start to search just that one.
    static QQuickItem* find(QQuickItem* item, const QString& name)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // Also reaches objects that are not items and so are absent from childItems. At each item it
    // searches the QObject tree below, then goes down the visual children, whose own QObject trees
    // may not hang from the parent item.
    QObject* findObject(QQuickItem* item, const QString& name) const
    {
        if (QObject* o = item->findChild<QObject*>(name))
            return o;
        for (QQuickItem* child : item->childItems())
            if (QObject* o = findObject(child, name))
                return o;
        return nullptr;
    }
    // The buttons argument is the state after the event: left for a press, none for its release.
    // Delivery is synchronous, and the queued work it causes runs before this returns.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
        QCoreApplication::processEvents();
    }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }
    // Moves to the item's centre before pressing, as a real pointer would, so that hover state is
    // up to date. A null item fails the test, but the ASSERT returns from this method only and the
    // caller carries on.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        hover(at);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
};

// Times are offsets in seconds from the current time source, so virtual time must be in place
// before the call. With -300 and 1200 the meeting began 5 minutes ago and ends in 20.
CalendarMeeting meeting(const QString& id, qint64 fromSecs, qint64 toSecs)
{
    const QDateTime now = TimeSource::shared().now();
    CalendarMeeting m;
    m.id = id;
    m.title = id;
    m.start = now.addSecs(fromSecs);
    m.end = now.addSecs(toSecs);
    return m;
}

TEST(CalendarPage, RowsJoinOnHoverAndRemovalAsksFirst)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    CalendarMeeting review = meeting("review", 3600, 5400);
    review.title = QStringLiteral("<i>Budget</i> review");
    review.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    review.attendees = {Attendee{QStringLiteral("Ada"), QStringLiteral("ada@example.org")}};
    review.source = CalendarMeetingSource::google;
    CalendarMeeting running = meeting("running", -300, 1200);
    // Pure red, so the stripe check below can tell the running colour from the meeting's own.
    running.colorHex = 0xFF0000;
    CalendarMeeting sample = meeting(MeetingStore::sampleCalendarEventID, 7200, 9000);
    PageWindow page({running, review, sample});
    ASSERT_TRUE(page.root) << page.error.toStdString();

    QQuickItem* row = page.find("calendarRow:review");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(page.app.store->fetch(QStringLiteral("event:review")), nullptr) << "looking creates no record";
    EXPECT_FALSE(PageWindow::find(row, "preparedMark")->isVisible());
    EXPECT_EQ(PageWindow::find(row, "calendarStripe")->property("color").value<QColor>(), QColor(0x03, 0x9B, 0xE5))
        << "a meeting without a colour gets the default stripe";
    QQuickItem* title = PageWindow::find(row, "calendarRowTitle");
    EXPECT_EQ(title->property("text").toString(), "<i>Budget</i> review");
    EXPECT_EQ(title->property("textFormat").toInt(), 0) << "plain text";
    QQuickItem* runningStripe = PageWindow::find(page.find("calendarRow:running"), "calendarStripe");
    EXPECT_NE(runningStripe->property("color").value<QColor>(), QColor(0xFF, 0, 0)) << "green while it runs";
    EXPECT_EQ(PageWindow::find(page.find("calendarRow:running"), "joinButton")->isVisible(), false) << "no link, no Join";
    EXPECT_TRUE(PageWindow::find(page.find("calendarRow:" + MeetingStore::sampleCalendarEventID), "samplePill")->isVisible());
    EXPECT_FALSE(PageWindow::find(row, "samplePill")->isVisible());

    QQuickItem* join = PageWindow::find(row, "joinButton");
    ASSERT_NE(join, nullptr);
    EXPECT_FALSE(join->isEnabled()) << "hidden Join cannot be clicked";
    // The pointer goes onto the row, not the button: hovering the row is what has to enable Join.
    page.hover(row->mapToScene(QPointF(200, row->height() / 2)));
    ASSERT_TRUE(spinUntil([&] { return join->isEnabled(); }, 2000));

    EXPECT_EQ(page.findObject(row, "removalConfirmation"), nullptr) << "the question is made when first asked";
    page.click(PageWindow::find(row, "optionsButton"));
    QObject* confirmation = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // Searched anew on each pass, since the object does not exist until the click has been
        // handled; the null check guards the property read.
        return (confirmation = page.findObject(row, "removalConfirmation")) && confirmation->property("visible").toBool();
    }, 2000));
    EXPECT_EQ(confirmation->property("title").toString(), "Cancel meeting");
    QQuickItem* keep = nullptr;
    // Searched from the window's content, not from the row, as the question's buttons need not be
    // among the row's own visual children.
    ASSERT_TRUE(spinUntil([&] { return (keep = page.find("keepButton")) != nullptr; }, 2000));
    page.click(keep);
    // Without waiting for it to close, the next wait for visible could be met by this first
    // showing. The pointer is used again afterwards, so the object has to outlive its closing.
    ASSERT_TRUE(spinUntil([&] { return !confirmation->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(page.app.calendar->removed.empty()) << "Keep meeting leaves the event alone";
    page.click(PageWindow::find(row, "optionsButton"));
    ASSERT_TRUE(spinUntil([&] { return confirmation->property("visible").toBool(); }, 2000));
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (remove = page.find("removeButton")) != nullptr; }, 2000));
    page.click(remove);
    ASSERT_TRUE(spinUntil([&] { return !page.app.calendar->removed.empty(); }, 2000));
    EXPECT_EQ(page.app.calendar->removed.front(), "review");
}

TEST(CalendarPage, AMeetingWithItsOwnPreparationShowsPrepared)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    CalendarMeeting review = meeting("review", 3600, 5400);
    PageWindow page({}, true);
    // The record is tied to the meeting by its key, "event:" plus the meeting's id. It goes in
    // before the feed gets the meeting, so the row finds it when it is created.
    ASSERT_NE(page.app.addMeeting(QStringLiteral("event:review"), QStringLiteral("review"), QStringLiteral("Ask about the budget")), nullptr);
    page.feed.setUpcoming({review});
    QCoreApplication::processEvents();
    QQuickItem* row = page.find("calendarRow:review");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(PageWindow::find(row, "preparedMark")->isVisible());
}

TEST(CalendarPage, EmptyPageShowsTheSetupCardAndTheEmptyStateByAccessAndAccount)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    // The card reads the permissions again as it shows; that must not feed the visibility it shows by.
    BindingLoops loops;
    struct Case { bool access; bool signedIn; bool card; bool empty; };
    // In these cases the card shows exactly when access is missing, and the empty state shows with
    // access or an account. Without access but signed in, both show.
    for (const Case c : {Case{false, false, true, false}, Case{false, true, true, true}, Case{true, false, false, true}}) {
        PageWindow page({}, c.access);
        ASSERT_TRUE(page.root) << page.error.toStdString();
        // The account arrives after the page is built, so the empty state has to follow the
        // change, not just the starting value.
        if (c.signedIn)
            page.app->googleAccount().setAccount(GoogleAccount{"ada@example.com", {}, {}});
        QCoreApplication::processEvents();
        EXPECT_EQ(page.find("calendarSetupCard")->isVisible(), c.card) << c.access << c.signedIn;
        EXPECT_EQ(page.find("calendarEmpty")->isVisible(), c.empty) << c.access << c.signedIn;
        if (c.card) {
            QQuickItem* card = page.find("calendarSetupCard");
            EXPECT_EQ(card->property("card").value<QObject*>()->property("shown").toBool(), true);
            EXPECT_NE(PageWindow::find(card, "setupRow-calendar"), nullptr) << "the card asks for the desktop's calendars";
        }
    }
    // Checked after the loop, so it covers the building and updating of all three pages.
    EXPECT_TRUE(loops.lines.isEmpty()) << loops.lines.join(QLatin1Char('\n')).toStdString();
    PageWindow page({}, true);
    page.click(page.find("findTimeButton"));
    EXPECT_TRUE(page.app.trace->calls.contains("calendar.openFindTime"));
}

} // namespace

// One formatter for the time of day: with the 12-hour clock the calendar page's rows, the find-a-time sheet's
// agenda and confirm label, Home's status line and the panel's meeting time all write the day period alike.
TEST(CalendarPage, TwelveHourTimesReadAlikeOnThePageInTheSheetOnHomeAndInThePanel)
{
    ASSERT_TRUE(softwareScene);
    DateFormat::setLocaleForTesting("en_US");
    Clock::setUse24Hour(false);
    ScopedVirtualTime time;
    const QDateTime at = QDateTime(QDate(2030, 3, 5), QTime(7, 20));
    // The clock stands at 6:20, so an offset of 3600 seconds starts the meeting at 7:20 and 5400
    // ends it at 7:50, the same half hour the time range below is given.
    time.clock.setNow(at.addSecs(-3600));
    CalendarMeeting standup = meeting("standup", 3600, 5400);
    PageWindow page({standup});
    ASSERT_TRUE(page.root) << page.error.toStdString();
    QQuickItem* row = page.find("calendarRow:standup");
    ASSERT_NE(row, nullptr);
    std::vector<QQuickItem*> shown;
    QuickPointer::collectWith(row, "text", QStringLiteral("7:20 AM"), shown);
    EXPECT_EQ(shown.size(), 1u) << "the row's start reads 7:20 AM";
    EXPECT_EQ(FindTimeRules::timeRange(at, at.addSecs(1800), false), QStringLiteral("7:20 AM \u2013 7:50 AM"));
    // Only the end of the label is compared, which leaves its wording and day free to change.
    EXPECT_TRUE(FindTimeRules::confirmLabel(false, at, false).endsWith(QStringLiteral(" 7:20 AM")));
    EXPECT_EQ(HomeStatus::clockTime(at, false), QStringLiteral("7:20 AM"));
    EXPECT_EQ(Labels::meetingTime(at), QStringLiteral("7:20 AM"));
    DateFormat::setLocaleForTesting(nullptr);
}
