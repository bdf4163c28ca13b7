// The find-a-time sheet over a real calendar model (a fake desktop store and the loopback Google fake) in a Qt
// Quick window, driven by key and mouse events: the time segments' typing, stepping and clock switch, the
// stepper's hold-to-repeat on virtual time, the invitee chips and suggestions, the notice, the confirm button
// and a booking through Google. The rules the views follow are checked as plain functions first.
#include "base/DateFormat.h"
#include "calendarmodel/CalendarModel.h"
#include "core/ClickAway.h"
#include "preferences/DisplayLabels.h"
#include "doubles/FakeDesktopCalendar.h"
#include "doubles/FixtureAppModel.h"
#include "google/FakeGoogle.h"
#include "google/GoogleCalendarService.h"
#include "google/MeetService.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "support/CalendarReads.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/CalendarFeed.h"
#include "window/ChipFlow.h"
#include "window/FindTimeRules.h"
#include "window/SchedulerView.h"
#include "window/StepRepeat.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using namespace FindTimeRules;

// The table gives the typed text, the segment's highest value, the text left showing and the
// number committed. Each row runs on its own, with no typing history between rows.
TEST(FindTimeRules, SegmentTypingFilter)
{
    struct Case {
        const char* typed;
        int highest;
        const char* shown;
        int commit; // -1: nothing
    };
    // Non-digits are dropped first, then two digits are kept, then the cap applies. So "709"
    // becomes "70" and is capped to "23", while "097" becomes "09" and commits 9. Text under the
    // cap keeps its leading zero: "00" stays "00" and commits 0, which is a real value and not the
    // same as nothing.
    const Case cases[] = {
        {"7", 23, "7", 7},     {"30", 23, "23", 23},   {"1234", 23, "12", 12}, {"15", 12, "12", 12},
        {"a1:", 59, "1", 1},   {"", 23, "", -1},       {"097", 23, "09", 9},   {"709", 23, "23", 23},
        {"x", 59, "", -1},     {"99", 59, "59", 59},   {"00", 12, "00", 0},
    };
    for (const Case& c : cases) {
        const Filtered f = filterSegment(QString::fromUtf8(c.typed), c.highest);
        EXPECT_EQ(f.text, QString::fromUtf8(c.shown)) << c.typed;
        // An absent commit is compared as -1, which no segment can produce because a minus sign
        // does not survive the filter.
        EXPECT_EQ(f.commit.value_or(-1), c.commit) << c.typed;
    }
    // A numeral that is not an ASCII digit passes the filter but commits nothing.
    const Filtered fraction = filterSegment(QStringLiteral("\u00BD"), 23);
    EXPECT_EQ(fraction.text, QStringLiteral("\u00BD"));
    EXPECT_FALSE(fraction.commit.has_value());
}

TEST(FindTimeRules, SegmentTextsAndNotice)
{
    // These helpers take the minute of the day, so 7 * 60 + 5 is 07:05. On the 12-hour clock hour
    // 0 is written "12" and 13 is written "01", both padded to two digits.
    EXPECT_EQ(hourText(7 * 60 + 5, true), "07");
    EXPECT_EQ(hourText(0, false), "12");
    EXPECT_EQ(hourText(13 * 60, false), "01");
    EXPECT_EQ(hourText(23 * 60, true), "23");
    EXPECT_EQ(minuteText(9 * 60 + 5), "05");
    // Noon is the boundary: 719 is 11:59 and still AM, 720 is 12:00 and PM.
    EXPECT_EQ(meridiemText(719), "AM");
    EXPECT_EQ(meridiemText(720), "PM");
    EXPECT_EQ(hourHighest(true), 23);
    EXPECT_EQ(hourHighest(false), 12);
    // The delta is in hours and moves to the other half of the same day: 690 is 11:30, so +12
    // gives 23:30, and 735 is 12:15, so -12 gives 00:15. Neither leaves the date.
    EXPECT_EQ(meridiemDelta(690), 12);
    EXPECT_EQ(meridiemDelta(735), -12);
    // The notice depends on the start, the current time and whether there is a clash. With now at
    // 09:00 the starts below are an hour before and an hour after it.
    const QDateTime now(QDate(2030, 3, 4), QTime(9, 0));
    EXPECT_EQ(notice(now.addSecs(-3600), now, true), Notice::past) << "a past start wins over a clash";
    EXPECT_EQ(notice(now.addSecs(3600), now, true), Notice::clash);
    EXPECT_EQ(notice(now.addSecs(3600), now, false), Notice::none);
    EXPECT_EQ(timeRange(QDateTime(QDate(2030, 3, 4), QTime(9, 0)), QDateTime(QDate(2030, 3, 4), QTime(9, 30)), true),
              QStringLiteral("09:00 \u2013 09:30"));
    EXPECT_EQ(weekdayLine(QDate(2030, 3, 4), QDate(2030, 3, 4)), "Today");
    EXPECT_EQ(weekdayLine(QDate(2030, 3, 5), QDate(2030, 3, 4)), "Tomorrow");
    // From the second day on the line is the locale's short weekday, so the expected text is built
    // through QLocale as well and the test does not depend on the language it runs in.
    EXPECT_EQ(weekdayLine(QDate(2030, 3, 6), QDate(2030, 3, 4)), QLocale().toString(QDate(2030, 3, 6), "ddd"));
    const QDateTime tue(QDate(2030, 3, 5), QTime(14, 30));
    // The flag that comes first switches between creating a meeting and sending an invite. The
    // last one picks the 24-hour clock, so only the second label needs DateFormat to work out the
    // expected ending.
    EXPECT_EQ(confirmLabel(false, tue, true), QStringLiteral("Create meeting \u00B7 ") + QLocale().toString(tue, "ddd") + " 14:30");
    EXPECT_TRUE(confirmLabel(true, tue, false).startsWith(QStringLiteral("Send invite \u00B7 ")));
    EXPECT_TRUE(confirmLabel(true, tue, false).endsWith(DateFormat::timeOfDay(tue, false)));
}

TEST(FindTimeRules, InviteeAddressesAndDrafts)
{
    // The accepted forms include mixed case, plus, underscore, percent and a hyphenated host. The
    // rejected ones lack a dot in the host, have a one-letter last part, contain a space, have no
    // local part, double the @ or use a letter outside ASCII.
    for (const char* good : {"bo@example.com", "A.B+c@Sub.Example.ORG", "x_y%z@h-1.io"})
        EXPECT_TRUE(validEmail(QString::fromUtf8(good))) << good;
    for (const char* bad : {"bo@example", "bo@example.c", "bo example@x.com", "@x.com", "bo@@x.com", "b\u00F6@x.com", ""})
        EXPECT_FALSE(validEmail(QString::fromUtf8(bad))) << bad;
    // Leaving the field asks less than validEmail does: the draft needs both an @ and a dot, and
    // blanks around it do not matter. "bo@xio" lacks the dot and "bo.x.io" lacks the @, so both
    // stay drafts.
    EXPECT_TRUE(commitsOnLeave(" \tbo@x.io "));
    EXPECT_FALSE(commitsOnLeave("bo@xio"));
    EXPECT_FALSE(commitsOnLeave("bo.x.io"));
    // While typing, a comma or a semicolon is what commits. A space does not, even between two
    // complete addresses.
    EXPECT_TRUE(commitsWhileTyping("a@x.io,"));
    EXPECT_TRUE(commitsWhileTyping("a@x.io;b"));
    EXPECT_FALSE(commitsWhileTyping("a@x.io b@y.io"));
}

TEST(FindTimeRules, FlowRowsBreakOnlyWhenTheNextItemWouldNotFit)
{
    // Three items of 100 with gaps of 6 need 100 + 6 + 100 + 6 + 100 = 312, so 312 is the exact
    // fit and 306 pushes the third item to a new row.
    const std::vector<QSizeF> three(3, QSizeF(100, 24));
    EXPECT_EQ(flowRows(three, 6, 312).size(), 1u) << "an item that exactly fills the row stays on it";
    const auto broken = flowRows(three, 6, 306);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].indices, (std::vector<int>{0, 1}));
    // A row's width counts the gaps between its items but none after the last: 100 + 6 + 100.
    EXPECT_EQ(broken[0].width, 206);
    EXPECT_EQ(broken[1].indices, (std::vector<int>{2}));
    EXPECT_EQ(flowSize(three, 6, std::nullopt, 306.0), QSizeF(306, 54)) << "24 + 6 + 24";
    // The third argument is the gap between rows. When it is absent the item spacing is used,
    // which gives 54 above; with 10 the height is 24 + 10 + 24 = 58.
    EXPECT_EQ(flowSize(three, 6, 10.0, 306.0).height(), 58);
    EXPECT_EQ(flowSize(three, 6, std::nullopt, std::nullopt), QSizeF(312, 24)) << "no width: the widest row";
    EXPECT_EQ(flowSize({}, 6, std::nullopt, std::nullopt), QSizeF(0, 0));
    // With no items the height is 0, but a given width is still reported, so an empty field keeps
    // its width.
    EXPECT_EQ(flowSize({}, 6, std::nullopt, 200.0), QSizeF(200, 0));
    // A chip wider than the field stands alone at the left edge and overflows; mixed heights share the top.
    const std::vector<QSizeF> mixed{{50, 20}, {400, 24}, {60, 30}, {70, 18}};
    // In a width of 300 the 50 is alone because 50 + 6 + 400 is too wide, the 400 takes a row of
    // its own, and 60 + 6 + 70 = 136 share the third.
    const auto rows = flowRows(mixed, 6, 300);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].indices, (std::vector<int>{1}));
    EXPECT_EQ(rows[2].height, 30);
    // A row starts below the tallest item of the row before it, plus the gap: 20 + 6 = 26, then 26
    // + 24 + 6 = 56. The last item starts at x 60 + 6 = 66 and has the same y as its taller
    // neighbour.
    const auto at = flowPlacement(mixed, 6, std::nullopt, 300);
    EXPECT_EQ(at[0], QPointF(0, 0));
    EXPECT_EQ(at[1], QPointF(0, 26));
    EXPECT_EQ(at[2], QPointF(0, 56));
    EXPECT_EQ(at[3], QPointF(66, 56));
}

TEST(StepRepeat, HoldingStepsAtOnceAfterTheFirstWaitAndThenOftenUntilRelease)
{
    // The virtual clock is put in place before the StepRepeat exists, so the waits below pass
    // through advance() and not in real time.
    ScopedVirtualTime time;
    StepRepeat repeat;
    int steps = 0;
    QObject::connect(&repeat, &StepRepeat::step, [&] { ++steps; });
    repeat.press();
    EXPECT_EQ(steps, 1);
    repeat.press();
    EXPECT_EQ(steps, 1) << "a press while pressed starts nothing";
    // The first wait is 400 ms. Stopping at 399 and then adding 1 pins the boundary, so a shorter
    // or longer wait fails one of the two checks.
    time.clock.advance(399);
    EXPECT_EQ(steps, 1);
    time.clock.advance(1);
    EXPECT_EQ(steps, 2);
    // After the step at 400 the interval is 90 ms. Six more steps fall within the first second,
    // the next would come at 1030, and 2 + 6 gives the 8 expected.
    time.clock.advance(600); // 1 s in all: 490, 580, 670, 760, 850, 940
    EXPECT_EQ(steps, 8);
    repeat.release();
    // Two seconds would hold more than twenty further steps if release() left the repeat running.
    time.clock.advance(2000);
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(time.clock.pending(), 0u) << "only the view model's own ticker may remain";
}

// --- The sheet -------------------------------------------------------------------------------------------------

const QString eventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");
// A fixed Monday shared by the sheet tests, which state their days as offsets from it. The strip's
// tab 0 stands for this day as long as the clock is on it.
const QDate day0(2030, 3, 4);

// The virtual clock stands at the test's morning before anything schedules on it.
struct MorningTime : ScopedVirtualTime {
    // The base class is built first, so the virtual clock is already in place when its time is set
    // to 10:07.
    MorningTime() { clock.setNow(QDateTime(day0, QTime(10, 7))); }
};

// A calendar listing with no events, which SetUp installs as the answer for the events path.
QByteArray emptyList() { return QJsonDocument(QJsonObject{{"items", QJsonArray{}}}).toJson(); }

// Runs the sheet over a real CalendarModel whose desktop store, Google server, clipboard and clock
// are replaced. A test first prepares what is read at opening (account, stored events, time of
// day), then calls open() for the sheet alone or showShell() for the whole window. After that it
// sends events to the window and checks both the QML items and the calendar model. Timers run on
// the virtual clock through advance(), while loopback replies and QML loading take real time and
// are awaited with spinUntil().
class FindTimeSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(softwareScene);
        ClickAway::install();
        auth.storeRefreshToken();
        // The access token lasts ten hours of virtual time from 10:07, which covers the booking
        // test's jump to 14:40 with no token refresh in between.
        auth.auth->setAccessTokenForTesting(QStringLiteral("warm"), time.clock.now().addSecs(36'000));
        // Reads and bookings share this path. A test that books scripts its own reply, since an
        // empty list carries no event id or Meet link.
        server.standing[eventsPath] = {200, emptyList()};
        google = std::make_unique<GoogleCalendarService>(*auth.auth);
        meet = std::make_unique<MeetService>(*auth.auth);
        // The settings are copied, changed and set again as a whole. The 24-hour clock is the
        // starting point the tests rely on for texts such as "08" and "23".
        Settings s = app->settings();
        s.use24HourTime = true;
        app->setSettings(s);
    }

    // The account and the granted scopes are set separately, so signIn(false) gives an account
    // without calendar permission, the state in which the sheet asks to reconnect. Tests call it
    // before open(), and one that does not call it sets no account.
    void signIn(bool withCalendarScope)
    {
        app->googleAccount().setAccount(GoogleAccount{"ada@example.com", {}, {}});
        app.defaults.setValue(QStringLiteral("mivo.grantedScopes"),
                              withCalendarScope ? QStringList{QStringLiteral("https://www.googleapis.com/auth/calendar.events")}
                                                : QStringList{});
    }

    // The calendar is built, filled and told to open the sheet before the view receives it, and
    // the QML is created last. The sheet's first bindings therefore see the final state. Stored
    // events and the clock must be set before this call, because the meetings are read and the
    // first day is chosen here.
    void open()
    {
        makeCalendar();
        calendar->openFindTime();
        view.setAppModel(&app.model());
        view.setCalendar(calendar.get());
        show("import QtQuick\nimport Mivo.Window\nFindTimeSheet {}", {{"view", QVariant::fromValue<QObject*>(&view)}});
    }

    void makeCalendar()
    {
        CalendarModel::Options o;
        // A test that sets the desktop pointer before open() books into that calendar; otherwise
        // the fixture's fake store is used.
        o.store = desktop ? desktop : &store;
        o.google = google.get();
        o.meet = meet.get();
        o.library = app.store;
        o.defaults = &app.defaults;
        o.clipboard = &clipboard;
        // Reporting no default browser keeps the result independent of the machine that runs the
        // tests.
        o.findBrowser = [] { return std::optional<DefaultBrowser>(); };
        CalendarHooks h;
        // The hooks keep a bare pointer to the app model. This holds because app is declared
        // before calendar in the fixture and so is destroyed after it.
        AppModel* model = &app.model();
        h.accountEmail = [model]() -> std::optional<QString> {
            return model->googleAccount().account() ? std::optional<QString>(model->googleAccount().account()->email) : std::nullopt;
        };
        h.settings = [model] { return model->settings(); };
        calendar = std::make_unique<CalendarModel>(std::move(o), std::move(h));
        // The calendar model only signals that it wants other settings. This connection writes
        // them to the app model, where the settings hook above reads them back; without it such a
        // request would change nothing.
        QObject::connect(calendar.get(), &CalendarModel::settingsChangeWanted, model, &AppModel::setSettings);
        // Access comes before the refresh, so that the read is made with permission.
        calendar->grantCalendarAccess();
        calendar->refreshCalendar();
    }

    // Compiles the given QML text, puts its root item into the window and waits for the window to
    // become active. The root object stays owned by the fixture and not by the window.
    void show(const QByteArray& qml, const QVariantMap& properties)
    {
        // The engine is prepared before the text is compiled, because the text imports
        // Mivo.Window.
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        // The QML comes from memory. The URL is merely the base for relative names and the label
        // in error messages, so the file need not exist.
        component.setData(qml, QUrl::fromLocalFile("/nonexistent/Sheet.qml"));
        // Initial properties are set during creation, before the component is complete, so
        // bindings on the view or the model do not first run against null.
        root.reset(component.createWithInitialProperties(properties));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window.resize(600, 900);
        auto* item = qobject_cast<QQuickItem*>(root.get());
        // An item created from a component has no visual parent and would not be drawn or receive
        // events until it is given one.
        item->setParentItem(window.contentItem());
        item->setX(20);
        window.show();
        // Keyboard focus depends on the window being active. The wait ends after two seconds at
        // the latest and its result is dropped, so a failure shows up in the test's own focus
        // checks.
        window.requestActivate();
        (void)spinUntil([&] { return window.isActive(); }, 2000);
        settle();
    }

    // Handles the events that are already queued, and the second pass takes those queued by the
    // first. It does not wait, so anything that needs real time, such as a network reply, calls
    // for spinUntil().
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    // The window's shell on the Calendar page, over this fixture's calendar.
    struct ShellParts {
        WindowModel model;
        CalendarFeed feed;
        ToastState toast;
    };
    // Unlike open(), this leaves the sheet down and shows the page behind it. The app is given a
    // bare pointer to the fixture's calendar, so a test that uses this sets app.calendar->model
    // back to null at its end: the calendar is destroyed before the app is. The section is
    // selected before the QML is created, so the window comes up on the Calendar page.
    void showShell(ShellParts& shell)
    {
        makeCalendar();
        app.calendar->model = calendar.get();
        shell.model.setAppModel(&app.model(), &shell.feed);
        shell.model.selectSection(QStringLiteral("calendar"));
        show("import QtQuick\nimport Mivo.Window\nShell { width: 1000; height: 860 }",
             {{"model", QVariant::fromValue<QObject*>(&shell.model)}, {"toast", QVariant::fromValue<QObject*>(&shell.toast)}});
        // show() sizes the window for the sheet alone. The shell is 1000 by 860 and would
        // otherwise reach beyond it, where clicks could miss their targets.
        window.resize(1040, 880);
    }

    template <class T = QQuickItem> T* find(const QString& name) const { return find<T>(window.contentItem(), name); }
    // Searches depth first through the visual children, which also reaches items made by views and
    // repeaters. An item with the right name but another type is passed over and its children are
    // still searched. Hidden items are found too, so a test that cares about visibility checks it
    // separately.
    template <class T = QQuickItem> static T* find(QQuickItem* item, const QString& name)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                if (T* found = qobject_cast<T*>(child))
                    return found;
            if (T* found = find<T>(child, name))
                return found;
        }
        return nullptr;
    }
    // The point is in scene coordinates, as the mouse helpers expect. It is worked out afresh at
    // each call, since items move when the layout changes.
    QPointF centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    // Sends a press without handling queued events afterwards, so a test can hold the button,
    // advance the virtual clock and release later.
    void press(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    }
    void release(QPointF at)
    {
        // The button is named as the one that changed, but the set of buttons still held is empty,
        // as Qt reports a release.
        QMouseEvent e(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
        settle();
    }
    // A missing item is recorded as a failure here, and the helper returns before the null pointer
    // is used.
    void click(QQuickItem* item)
    {
        ASSERT_NE(item, nullptr);
        press(centre(item));
        release(centre(item));
    }
    // The event goes to the window, which passes it to the item with active focus. A test must
    // therefore focus its target first, usually by clicking it.
    void key(int k, const QString& text = {})
    {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &up);
        settle();
    }
    void type(const QString& text)
    {
        // Characters go in one by one, with the queue handled after each, so the fields filter and
        // commit at each intermediate text. Typing "30" passes through "3". Characters other than
        // digits share one key code, because a text field inserts the event's text and not its
        // key.
        for (QChar c : text)
            key(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    }
    // Text arriving in one event, as a paste does.
    void paste(const QString& text) { key(Qt::Key_unknown, text); }
    QString textOf(const QString& name) const
    {
        QQuickItem* item = find(name);
        // A missing item gives a marker with its name, so the failed comparison says what was not
        // found and no null pointer is read.
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Counts bookings sent to Google. The method is checked because listing events uses the same
    // path.
    int posts() const
    {
        int n = 0;
        for (const auto& r : server.to(eventsPath))
            n += r.method == "POST";
        return n;
    }

    // The order of the members matters, because they are destroyed in reverse. The clock is first,
    // so everything below is built and torn down under virtual time; the server comes before the
    // auth that refers to it, and the calendar before the view that shows it.
    MorningTime time;
    FixtureAppModel app;
    FakeGoogleServer server;
    AuthFixture auth{server};
    FakeDesktopCalendar store;
    // The desktop calendar to book into in place of the fake store.
    DesktopCalendar* desktop = nullptr;
    std::unique_ptr<GoogleCalendarService> google;
    std::unique_ptr<MeetService> meet;
    MemoryClipboard clipboard;
    std::unique_ptr<CalendarModel> calendar;
    SchedulerView view;
    QQmlEngine engine;
    QQuickWindow window;
    // Declared last so that the QML tree goes first, while the engine, window, view and calendar
    // it refers to still exist.
    std::unique_ptr<QObject> root;
};

TEST_F(FindTimeSheetTest, HourSegmentTypingCommitsAtOnceAndReturnOnlyEndsEditing)
{
    signIn(true);
    open();
    // The opening minute is taken from the model, so the test checks that typing an hour leaves
    // the minutes alone, whatever they are.
    const int minutes = calendar->schedulerMinute() % 60;
    auto* hour = find("hourSegment");
    ASSERT_NE(hour, nullptr);
    auto* input = hour->property("input").value<QQuickItem*>();
    ASSERT_NE(input, nullptr);
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    // Selecting the whole text makes the next character replace it. Otherwise the digits would
    // join the old value and the two-digit limit would interfere.
    QMetaObject::invokeMethod(input, "selectAll");
    type("7");
    EXPECT_EQ(calendar->schedulerMinute(), 7 * 60 + minutes) << "typing 7 commits hour 7 at once";
    EXPECT_EQ(input->property("text").toString(), "7") << "what was typed stays while editing";
    QMetaObject::invokeMethod(input, "selectAll");
    // "3" first commits hour 3, then "30" exceeds the highest hour and is replaced by 23.
    type("30");
    EXPECT_EQ(input->property("text").toString(), "23");
    EXPECT_EQ(calendar->schedulerMinute() / 60, 23);
    QMetaObject::invokeMethod(input, "selectAll");
    // Four digits in one event: the first two are kept and are within the cap, so the hour is 12.
    paste("1234");
    EXPECT_EQ(input->property("text").toString(), "12");
    EXPECT_EQ(calendar->schedulerMinute() / 60, 12);
    QMetaObject::invokeMethod(input, "selectAll");
    // The "x" replaces the selected "12" and is then removed, which leaves the segment empty while
    // the model keeps hour 12.
    type("x:");
    EXPECT_EQ(input->property("text").toString(), "") << "letters and punctuation are removed at once";
    EXPECT_EQ(calendar->schedulerMinute() / 60, 12) << "an empty segment commits nothing";
    QMetaObject::invokeMethod(input, "selectAll");
    // The typed 9 is committed at once, so the arrows start from it: up to 10, then down twice to
    // 8.
    type("9");
    // Up and Down step like the stepper; Return ends editing and books nothing.
    key(Qt::Key_Up);
    EXPECT_EQ(calendar->schedulerMinute() / 60, 10);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(calendar->schedulerMinute() / 60, 8);
    key(Qt::Key_Return);
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_EQ(input->property("text").toString(), "08") << "leaving shows the model's value";
    (void)spinUntil([] { return false; }, 100);
    // The 100 ms of event loop just before give an unwanted booking time to reach the fake server.
    // Checked straight after the key, the count would be 0 either way.
    EXPECT_EQ(posts(), 0) << "Return in a segment does not book";
    EXPECT_FALSE(calendar->isScheduling());
    EXPECT_TRUE(calendar->showFindTime());
}

TEST_F(FindTimeSheetTest, ClockSwitchChangesTheWholeAppAndTwelveHourTypingKeepsTheHalfOfTheDay)
{
    open();
    ASSERT_TRUE(app->settings().use24HourTime);
    auto* meridiem = find("meridiemSegment");
    ASSERT_NE(meridiem, nullptr);
    // The meridiem segment exists on the 24-hour clock as well but is hidden, which is why the
    // pointer can be kept and checked again after each switch.
    EXPECT_FALSE(meridiem->isVisible());
    QQuickItem* toggle = find("clockToggle");
    ASSERT_NE(toggle, nullptr);
    // The first option, "12h", sits at the toggle's left.
    const QPointF twelve = toggle->mapToScene(QPointF(12, toggle->height() / 2));
    press(twelve);
    release(twelve);
    EXPECT_FALSE(app->settings().use24HourTime);
    EXPECT_FALSE(Clock::use24Hour()) << "the process-wide flag follows the setting";
    EXPECT_TRUE(meridiem->isVisible());
    EXPECT_EQ(view.hourHighest(), 12);
    EXPECT_TRUE(view.confirmLabel().endsWith(DateFormat::timeOfDay(calendar->schedulerStart(), false)));

    // Morning: 12 is midnight; the meridiem stepper crosses noon and back.
    calendar->setSchedulerHour(9, false);
    auto* input = find("hourSegment")->property("input").value<QQuickItem*>();
    click(input);
    QMetaObject::invokeMethod(input, "selectAll");
    // In the morning "1" commits hour 1 and "12" then means midnight, hour 0.
    type("12");
    EXPECT_EQ(calendar->schedulerMinute() / 60, 0);
    QMetaObject::invokeMethod(input, "selectAll");
    // "15" is above 12 and is cut to "12", which is midnight again, so the half of the day remains
    // AM.
    type("15");
    EXPECT_EQ(input->property("text").toString(), "12");
    key(Qt::Key_Return);
    EXPECT_EQ(textOf("meridiemText"), "AM");
    // The arrow is reached by its place in the stepper's item tree. From hour 0 it adds twelve
    // hours and lands on noon.
    click(find<QQuickItem>("meridiemStepper")->childItems().value(0)->childItems().value(0));
    EXPECT_EQ(calendar->schedulerMinute() / 60, 12);
    EXPECT_EQ(textOf("meridiemText"), "PM");
    // Afternoon: 9 is 9 PM.
    click(input);
    QMetaObject::invokeMethod(input, "selectAll");
    // The same digit that would mean 09 in the morning gives 9 + 12 = 21, because the half of the
    // day is taken from the current time.
    type("9");
    EXPECT_EQ(calendar->schedulerMinute() / 60, 21);

    const QPointF twentyFour = toggle->mapToScene(QPointF(toggle->width() - 12, toggle->height() / 2));
    press(twentyFour);
    release(twentyFour);
    EXPECT_TRUE(app->settings().use24HourTime);
    EXPECT_TRUE(Clock::use24Hour());
    EXPECT_FALSE(meridiem->isVisible());
    // The minute comes from the model and is padded to two digits, as the opening time decides it.
    EXPECT_TRUE(view.confirmLabel().endsWith(" 21:" + QStringLiteral("%1").arg(calendar->schedulerMinute() % 60, 2, 10, QLatin1Char('0'))));
}

TEST_F(FindTimeSheetTest, HoldingTheMinuteArrowRepeatsOnVirtualTimeAndWrapsWithinTheDay)
{
    open();
    calendar->setSchedulerHour(10, false);
    calendar->setSchedulerMinuteOfHour(0);
    auto* minute = find("minuteSegment");
    ASSERT_NE(minute, nullptr);
    QQuickItem* up = find(minute, QStringLiteral("stepUp"));
    ASSERT_NE(up, nullptr);
    // Pressed and not clicked, so the button stays down while the virtual clock moves.
    press(centre(up));
    settle();
    EXPECT_EQ(calendar->schedulerMinute(), 10 * 60 + 5);
    // The steps come at 0, 400, 490, 580, 670, 760, 850 and 940 ms. Eight steps of five minutes
    // move 10:00 to 10:40.
    time.clock.advance(1000);
    // The pointer may leave the arrow; release anywhere ends the repeat.
    release(QPointF(5, 5));
    EXPECT_EQ(calendar->schedulerMinute(), 10 * 60 + 40) << "eight steps in one second";
    // Another second with the button up must add nothing, which shows that the release ended the
    // repeat even away from the arrow.
    time.clock.advance(1000);
    EXPECT_EQ(calendar->schedulerMinute(), 10 * 60 + 40);

    calendar->setSchedulerHour(23, false);
    calendar->setSchedulerMinuteOfHour(55);
    // The date is remembered because passing midnight must change the time of day and leave the
    // chosen day as it is.
    const QDate chosen = calendar->schedulerDate();
    click(up);
    EXPECT_EQ(calendar->schedulerMinute(), 0) << "23:55 up is 00:00";
    EXPECT_EQ(calendar->schedulerDate(), chosen) << "of the same day";
    // The wrap works downwards too: from 00:00 one hour down is 23:00, still on the same day.
    click(find(find("hourSegment"), QStringLiteral("stepDown")));
    EXPECT_EQ(calendar->schedulerMinute(), 23 * 60);
}

TEST_F(FindTimeSheetTest, InviteeChipsCommitKeysValidationAndSuggestions)
{
    signIn(true);
    // Attaching people to a recorded meeting makes them known to the library, from which the
    // suggestion and the chip's name further down are taken.
    app.store->attach({{"zoe@example.com", QStringLiteral("Zoe Park")}, {"zed@example.com", QStringLiteral("Zed")}},
                      app.store->record(QStringLiteral("https://meet.google.com/aaa-bbbb-ccc"), std::nullopt, MeetingSource::panel));
    open();
    QQuickItem* input = find("inviteeInput");
    ASSERT_NE(input, nullptr);
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    type("bo@example.com");
    EXPECT_TRUE(calendar->schedulerInvitees().isEmpty()) << "nothing commits while typing an address";
    key(Qt::Key_Return);
    EXPECT_EQ(calendar->schedulerInvitees(), QStringList{"bo@example.com"});
    EXPECT_EQ(input->property("text").toString(), "");
    EXPECT_TRUE(calendar->showFindTime()) << "Return in the field does not book";
    EXPECT_EQ(posts(), 0);
    type("cy@example.org;");
    EXPECT_EQ(calendar->schedulerInvitees(), (QStringList{"bo@example.com", "cy@example.org"}));
    // One event brings three addresses. The commas in it commit the whole list, the last address
    // included, which makes 2 + 3 = 5.
    paste("d1@x.io, d2@x.io,d3@x.io");
    EXPECT_EQ(calendar->schedulerInvitees().size(), 5) << "a pasted list commits as it lands";
    // The two addresses wait as a draft until Return, which splits them at the space and adds
    // both: 5 + 2 = 7.
    paste("e1@x.io e2@x.io");
    EXPECT_EQ(calendar->schedulerInvitees().size(), 5) << "spaces alone do not commit";
    key(Qt::Key_Return);
    EXPECT_EQ(calendar->schedulerInvitees().size(), 7);

    // Backspace: with text it deletes a character; in an empty field it removes the last chip.
    type("ab");
    key(Qt::Key_Backspace);
    EXPECT_EQ(input->property("text").toString(), "a");
    EXPECT_EQ(calendar->schedulerInvitees().size(), 7);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(calendar->schedulerInvitees().size(), 6);
    EXPECT_FALSE(calendar->schedulerInvitees().contains("e2@x.io"));

    // A bad address stays as a red chip with the warning tip.
    type("nobody@nowhere");
    // Return commits whatever the draft holds. Validity decides how the chip looks and not whether
    // it is added.
    key(Qt::Key_Return);
    ASSERT_TRUE(calendar->schedulerInvitees().contains("nobody@nowhere"));
    QQuickItem* bad = find("invitee:nobody@nowhere");
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->property("valid").toBool());
    EXPECT_EQ(bad->property("tip").toString(), "That doesn't look like an email address");
    EXPECT_TRUE(find("invitee:bo@example.com")->property("valid").toBool());
    // Its remove button takes it out.
    click(find(bad, QStringLiteral("chipRemove")));
    EXPECT_FALSE(calendar->schedulerInvitees().contains("nobody@nowhere"));

    // Leaving the field: a draft without "@" stays; one with "@" and "." commits.
    click(input);
    type("draft");
    click(find("titleField"));
    EXPECT_EQ(calendar->schedulerInviteeDraft(), "draft");
    click(input);
    // The click may have put the cursor inside the word, so End comes first. Exactly five
    // Backspaces clear "draft"; a sixth would find an empty field and remove a chip.
    key(Qt::Key_End);
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Backspace);
    // "zo" matches Zoe but not Zed, so the suggestion expected in first place does not depend on
    // how the two would be ordered.
    type("zo");
    time.clock.advance(300); // the debounced contact search
    // Advancing the clock starts the search, but its result arrives through the real event loop
    // and has to be awaited.
    ASSERT_TRUE(spinUntil([&] { return view.suggestions()->count() > 0; }, 3000));
    EXPECT_EQ(view.suggestions()->at(0, "email").toString(), "zoe@example.com");
    EXPECT_EQ(view.suggestions()->at(0, "name").toString(), "Zoe Park");
    click(find("suggestion:zoe@example.com"));
    EXPECT_TRUE(calendar->schedulerInvitees().contains("zoe@example.com"));
    QQuickItem* known = find("invitee:zoe@example.com");
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->property("name").toString(), "Zoe Park") << "a known person shows the name";
    EXPECT_EQ(known->property("tip").toString(), "zoe@example.com");

    click(input);
    type("fi@example.net");
    click(find("titleField"));
    EXPECT_TRUE(calendar->schedulerInvitees().contains("fi@example.net"));

    // The chips wrap onto rows inside the field.
    auto* flow = find<ChipFlow>("inviteeChips");
    ASSERT_NE(flow, nullptr);
    EXPECT_GE(flow->rowCount(), 2) << "width " << flow->width() << ", chips " << calendar->schedulerInvitees().size()
                                   << ", height " << flow->implicitHeight();
}

TEST_F(FindTimeSheetTest, NoticeConfirmStatesAndBookingThroughGoogle)
{
    signIn(true);
    // The title holds markup so that the agenda can be shown to print the tags and not interpret
    // them. The event is stored before open(), which reads the day.
    DesktopEvent review;
    review.identifier = "review";
    review.title = QStringLiteral("<b>Design</b> review");
    review.start = QDateTime(day0, QTime(14, 15));
    review.end = QDateTime(day0, QTime(15, 0));
    store.stored = {review};
    open();
    ASSERT_EQ(calendar->schedulerDate(), day0);
    // The agenda shows the invitation's title as plain text.
    QQuickItem* row = find("agendaRow:review");
    ASSERT_NE(row, nullptr);
    QQuickItem* title = find(row, QStringLiteral("agendaTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "<b>Design</b> review");
    EXPECT_EQ(title->property("textFormat").toInt(), 0) << "Text.PlainText";

    calendar->setSchedulerHour(14, false);
    // 14:30 lies inside the meeting from 14:15 to 15:00, so the start alone is enough for a clash,
    // whatever the duration.
    calendar->setSchedulerMinuteOfHour(30);
    settle();
    EXPECT_EQ(textOf("timeNoticeText"), "Clashes with <b>Design</b> review");
    EXPECT_TRUE(find("agendaRow:review")->property("clashes").toBool());
    // A clash warns but does not block: the button stays enabled, unlike with a start in the past.
    EXPECT_TRUE(find("confirmButton")->isEnabled());

    // A start that has passed: only the red notice, and the button is disabled.
    calendar->setSchedulerHour(9, false);
    calendar->setSchedulerMinuteOfHour(55);
    calendar->nudgeSchedulerMinute(0);
    // Setting the clock changes the time of day, and the advance after it lets timers that fall
    // due run. At 14:40 the 14:30 start is both in the past and inside the meeting, so the two
    // notices compete.
    time.clock.setNow(QDateTime(day0, QTime(14, 40)));
    time.clock.advance(5000);
    calendar->setSchedulerHour(14, false);
    calendar->setSchedulerMinuteOfHour(30);
    settle();
    EXPECT_EQ(textOf("timeNoticeText"), "That time has already passed") << "the past wins over the clash";
    EXPECT_FALSE(find("confirmButton")->isEnabled());
    // Both ways to confirm are tried against the disabled button, and neither may reach the
    // server.
    key(Qt::Key_Return);
    click(find("confirmButton"));
    EXPECT_EQ(posts(), 0);

    // A later time: the label says "Create meeting" until someone is invited.
    calendar->setSchedulerHour(16, false);
    settle();
    EXPECT_TRUE(find("confirmButton")->isEnabled());
    EXPECT_TRUE(textOf("confirmButton").startsWith(QStringLiteral("Create meeting \u00B7 ")));
    calendar->addInvitee("bo@example.com");
    settle();
    EXPECT_TRUE(textOf("confirmButton").startsWith(QStringLiteral("Send invite \u00B7 ")));
    EXPECT_EQ(textOf("inviteInfoText"), "Invites include a Google Meet link.");
    EXPECT_FALSE(find("reconnect")->isVisible());

    // The reply must be in place before the click. Its link is what the clipboard is expected to
    // hold after the booking.
    server.script(eventsPath, {200, R"({"id":"evt-1","hangoutLink":"https://meet.google.com/xyz-abcd-efg"})"});
    click(find("confirmButton"));
    EXPECT_TRUE(calendar->isScheduling());
    EXPECT_FALSE(find("confirmButton")->isEnabled()) << "disabled while booking";
    // A second click while the request is under way must not book twice, which the single post
    // counted below confirms.
    click(find("confirmButton"));
    ASSERT_TRUE(spinUntil([&] { return view.messageKind() == "ok"; }, 10'000));
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(textOf("footerMessageText"), "Invite sent to bo@example.com");
    EXPECT_EQ(clipboard.text(), "https://meet.google.com/xyz-abcd-efg");
    EXPECT_TRUE(view.showFindTime());
    // The sheet is still up after success, because closing waits on the virtual clock. The clock
    // stands still until this line moves it.
    time.clock.advance(900);
    ASSERT_TRUE(spinUntil([&] { return !view.showFindTime(); }, 3000)) << "the sheet closes 0.9 s after success";
}

TEST_F(FindTimeSheetTest, AccountStatesChooseTheReconnectPromptTheInfoLineAndTheEmptyState)
{
    signIn(false);
    open();
    // With an invitee the label would read "Send invite" if invitations could go out. Keeping
    // "Create meeting" here shows that the missing scope decides it.
    calendar->addInvitee("bo@example.com");
    calendar->setSchedulerHour(16, false);
    settle();
    EXPECT_TRUE(find("reconnect")->isVisible());
    EXPECT_EQ(textOf("inviteInfoText"), "Sign in with Google to email invitations.");
    EXPECT_TRUE(textOf("confirmButton").startsWith(QStringLiteral("Create meeting"))) << "no scope: no invitations";
    click(find("reconnectButton"));
    // Advancing by zero runs what is already due on the virtual clock without letting time pass.
    time.clock.advance(0);
    EXPECT_EQ(app.google->signIns, 1) << "Reconnect signs in again";

    // Not signed in: no prompt. Without calendar access as well: only the request for access.
    app->googleAccount().setAccount(std::nullopt);
    settle();
    EXPECT_FALSE(find("reconnect")->isVisible());
    EXPECT_FALSE(view.needsAccess()) << "calendar access is granted";
    // open() grants calendar access, so the state without it is put into the view through a
    // fixture and not through the model.
    SchedulerView::Fixture none;
    none.accessGranted = false;
    view.setFixture(none);
    settle();
    EXPECT_TRUE(view.needsAccess());
    EXPECT_TRUE(find("accessNeeded")->isVisible());
    EXPECT_FALSE(find("dayStrip")->isVisible());
}

TEST_F(FindTimeSheetTest, EscapeDismissesTheSheet)
{
    open();
    ASSERT_TRUE(view.showFindTime());
    // The sheet is shown here without the shell, so the test gives it the focus itself. Escape
    // then reaches the sheet and not one of its text fields.
    root->setProperty("focus", true);
    qobject_cast<QQuickItem*>(root.get())->forceActiveFocus();
    key(Qt::Key_Escape);
    EXPECT_FALSE(view.showFindTime());
    // Both sides are checked: the view hides the sheet, and the model no longer wants it shown.
    EXPECT_FALSE(calendar->showFindTime());
}

TEST_F(FindTimeSheetTest, AgendaScrollsPastItsHeightLimitAndTabsHighlightUnderThePointer)
{
    // Six half-hour meetings start on the hour from 12:00 to 17:00, all later than the 10:07 on
    // the clock and enough to exceed the list's height limit.
    for (int i = 0; i < 6; ++i) {
        DesktopEvent e;
        e.identifier = QStringLiteral("m%1").arg(i);
        e.title = e.identifier;
        e.start = QDateTime(day0, QTime(12 + i, 0));
        e.end = e.start.addSecs(1800);
        store.stored.push_back(e);
    }
    open();
    ASSERT_EQ(calendar->schedulerDayMeetings().size(), 6u);
    EXPECT_EQ(textOf("agendaCount"), "6");
    auto* scroll = find("agendaScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->height(), 132 - 8) << "the agenda stops at 132 points";
    EXPECT_TRUE(scroll->property("interactive").toBool());
    // A day whose read has not answered yet is not said to be free; once it answers, it is.
    store.holdReads = true;
    calendar->selectSchedulerDay(day0.addDays(1));
    settle();
    EXPECT_FALSE(find("agendaCount")->isVisible());
    EXPECT_FALSE(find("agendaFree")->isVisible()) << "the day said free before its meetings were read";
    // The index below is the size minus one, which on an empty list would wrap to a huge number,
    // so the test stops here if no read was held.
    ASSERT_FALSE(store.heldReads.empty());
    store.answer(store.heldReads.size() - 1);
    settle();
    EXPECT_FALSE(find("agendaCount")->isVisible());
    EXPECT_TRUE(find("agendaFree")->isVisible());
    store.holdReads = false;

    // Hovering a tab that is not chosen highlights it; the chosen one stays plain.
    QQuickItem* other = find("dayTab3");
    ASSERT_NE(other, nullptr);
    const QPointF at = centre(other);
    // A move with no button down, sent straight to the window, is a hover. The real pointer of the
    // machine is not involved.
    QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    settle();
    EXPECT_GT(other->childItems().value(0)->opacity(), 0.5);
    // Tab 1 is the chosen one since the day after day0 was selected above.
    EXPECT_EQ(find("dayTab1")->childItems().value(0)->opacity(), 0);
}

TEST_F(FindTimeSheetTest, AClickElsewhereEndsEditingAndStillReachesItsTarget)
{
    open();
    auto* input = find("hourSegment")->property("input").value<QQuickItem*>();
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    // The field's own stepper keeps the segment editing.
    const int before = calendar->schedulerMinute();
    // Clicking the stepper changes the minutes by 5 while the hour's input keeps the focus, so
    // this part of the field does not count as elsewhere.
    click(find(find("minuteSegment"), QStringLiteral("stepUp")));
    EXPECT_EQ(calendar->schedulerMinute(), before + 5);
    EXPECT_TRUE(input->hasActiveFocus());
    // The duration picker's "60m" (its right end) gets the click and the segment stops editing.
    QQuickItem* picker = find("durationPicker");
    ASSERT_NE(picker, nullptr);
    const QPointF sixty = picker->mapToScene(QPointF(picker->width() - 14, picker->height() / 2));
    press(sixty);
    release(sixty);
    // The focus may go a moment after the click, so it is awaited. The duration is checked
    // afterwards, to show that the same click also reached the picker.
    ASSERT_TRUE(spinUntil([&] { return !input->hasActiveFocus(); }, 2000));
    EXPECT_EQ(calendar->schedulerDuration(), 60);
}

TEST_F(FindTimeSheetTest, DayStripOpensOnTheChosenDayAndCentresAClickedOne)
{
    // Late in the evening the sheet opens on tomorrow, whose tab stands at the strip's leading edge.
    time.clock.setNow(QDateTime(day0, QTime(23, 52)));
    open();
    ASSERT_EQ(calendar->schedulerDate(), day0.addDays(1));
    auto* list = find("dayList");
    ASSERT_NE(list, nullptr);
    // Tabs stand 74 apart, so the leading edge of tab 1 is at 74. A difference below one pixel is
    // accepted, as the position is a real number.
    ASSERT_TRUE(spinUntil([&] { return qAbs(list->property("contentX").toReal() - 74) < 1; }, 2000))
        << list->property("contentX").toReal();
    QQuickItem* tab = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (tab = find("dayTab1")) != nullptr; }, 2000));
    EXPECT_EQ(tab->property("weekday").toString(), "Tomorrow");
    EXPECT_EQ(find("dayTab0")->property("weekday").toString(), "Today");

    // A click on a tab further right chooses that day and brings its tab to the middle.
    QQuickItem* far = find("dayTab6");
    ASSERT_NE(far, nullptr);
    click(far);
    EXPECT_EQ(calendar->schedulerDate(), day0.addDays(6));
    EXPECT_TRUE(find("dayTab6")->property("selected").toBool());
    // Tab 6 begins at 6 * 74 = 444. Taking away half of the width left beside one tab puts it in
    // the middle: a list 518 wide would scroll to 444 - 222 = 222.
    const qreal centred = 6 * 74 - (list->width() - 74) / 2;
    ASSERT_TRUE(spinUntil([&] { return qAbs(list->property("contentX").toReal() - centred) < 1; }, 3000))
        << list->property("contentX").toReal() << " against " << centred;
    // The accent underline slides under the chosen day (it was missing: the chosen day showed none). Tabs are
    // found again at each look among the list's own children: the list makes and drops them as it scrolls, and a
    // dropped one waits for its deletion under the same name.
    const auto shownTab = [&](const char* name) -> QQuickItem* {
        // A tab counts when it is visible and stands at its index times 74, which rules out one
        // that is being dropped or is not yet in place.
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : content ? content->childItems() : QList<QQuickItem*>{})
            if (child->objectName() == QLatin1String(name) && child->isVisible()
                && qAbs(child->x() - child->property("index").toInt() * 74) < 1)
                return child;
        return nullptr;
    };
    // The line must be visible, drawn above the tab, at least 2 high, and match the tab's left
    // edge, width and bottom to within a pixel. Both rectangles are in scene coordinates, because
    // the two items may have different parents.
    const auto underlines = [&](const char* name) {
        QQuickItem* line = find("dayUnderline");
        QQuickItem* tab = shownTab(name);
        if (!line || !tab || !line->isVisible() || line->z() <= tab->z())
            return false;
        const QRectF l(line->mapToScene(QPointF(0, 0)), line->size());
        const QRectF t(tab->mapToScene(QPointF(0, 0)), tab->size());
        return qAbs(l.left() - t.left()) < 1 && qAbs(l.width() - t.width()) < 1 && qAbs(l.bottom() - t.bottom()) < 1
            && l.height() >= 2;
    };
    EXPECT_TRUE(spinUntil([&] { return underlines("dayTab6"); }, 3000));
    QQuickItem* near = shownTab("dayTab5");
    ASSERT_NE(near, nullptr);
    click(near);
    EXPECT_EQ(calendar->schedulerDate(), day0.addDays(5));
    EXPECT_TRUE(spinUntil([&] { return underlines("dayTab5"); }, 3000)) << "follows the next choice";
}

// By keyboard the strip is a stop of Tab, the arrows move between its days, and the focused day's ring is
// whole: the strip clips its tabs, which fill its height.
TEST_F(FindTimeSheetTest, TheFocusedDayShowsItsWholeRing)
{
    open();
    QQuickItem* at = nullptr;
    // The bound keeps the test from running on if Tab does not reach the strip; the assertion
    // after the loop then reports it.
    for (int i = 0; i < 30; ++i) {
        key(Qt::Key_Tab);
        at = window.activeFocusItem();
        if (at && at->objectName().startsWith(QLatin1String("dayTab")))
            break;
    }
    ASSERT_TRUE(at && at->objectName().startsWith(QLatin1String("dayTab"))) << "Tab reaches the strip";
    const QString first = at->objectName();
    ASSERT_NE(QuickPointer::focusRing(at), nullptr);
    // A null result means that nothing cuts the ring. The ring's existence is asserted first, so a
    // missing ring cannot pass as a whole one.
    EXPECT_EQ(QuickPointer::ringCutBy(at), nullptr) << first.toStdString();
    key(Qt::Key_Right);
    at = window.activeFocusItem();
    ASSERT_TRUE(at);
    EXPECT_NE(at->objectName(), first) << "Right moves to the next day";
    ASSERT_NE(QuickPointer::focusRing(at), nullptr);
    EXPECT_EQ(QuickPointer::ringCutBy(at), nullptr) << at->objectName().toStdString();
}

// The strip is one stop of Tab, as a tab bar is: Tab and Shift+Tab both come to the chosen day (not to every day
// in turn, nor to the last one going back), Left and Right choose the day beside it, Home and End the first and
// the last, and the focus with its ring goes with the choice; at either end the arrows do nothing.
TEST_F(FindTimeSheetTest, TheDayStripIsOneStopAndItsArrowsChooseTheDay)
{
    open();
    // Day 3 is neither the first nor the last, so a stop at either end of the strip would show up
    // as a different index.
    calendar->selectSchedulerDay(day0.addDays(3));
    settle();
    // Gives the index of the focused day, or -1 when the focus is elsewhere or nowhere.
    const auto dayTabFocused = [&]() -> int {
        QQuickItem* at = window.activeFocusItem();
        if (!at || !at->objectName().startsWith(QLatin1String("dayTab")))
            return -1;
        return at->property("index").toInt();
    };
    for (const int k : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        SCOPED_TRACE(k);
        std::set<int> stops;
        for (int i = 0; i < 40; ++i) {
            key(k);
            if (const int at = dayTabFocused(); at >= 0)
                stops.insert(at);
        }
        // Equality with {3} demands two things: the strip was reached at least once, and no other
        // day took the focus on the way round.
        EXPECT_EQ(stops, std::set<int>{3}) << "the chosen day is the strip's one stop";
    }
    // The loop above may end on some other control, so the focus is brought back to the strip
    // before the arrows are tried.
    for (int i = 0; i < 40 && dayTabFocused() < 0; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(dayTabFocused(), 3);
    // Each row starts from the day the one before it left: 3, 4, 3, 2, 29, 29, 0, 0, 1. The strip
    // has 30 days, indexed 0 to 29, and the repeated 29 and 0 are the arrows stopping at the ends.
    const struct { int key; int day; } steps[] = {
        {Qt::Key_Right, 4}, {Qt::Key_Left, 3}, {Qt::Key_Left, 2}, {Qt::Key_End, 29},
        {Qt::Key_Right, 29}, {Qt::Key_Home, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        key(step.key);
        EXPECT_EQ(calendar->schedulerDate(), day0.addDays(step.day));
        // A wrong focus ends the test here, since the next key would go to another item and the
        // remaining rows would say nothing.
        ASSERT_EQ(dayTabFocused(), step.day) << "the focus goes with the choice";
        EXPECT_NE(QuickPointer::focusRing(window.activeFocusItem()), nullptr) << "with its ring";
    }
}

// The window's shell: the Calendar page lists the calendar model's days, its "Find a time" raises the sheet over
// the window, and Escape takes it away again.
TEST_F(FindTimeSheetTest, TheShellShowsTheCalendarPageAndRaisesTheSheet)
{
    DesktopEvent review;
    review.identifier = "review";
    review.title = QStringLiteral("Design review");
    review.start = QDateTime(day0, QTime(14, 15));
    review.end = QDateTime(day0, QTime(15, 0));
    store.stored = {review};
    ShellParts shell;
    showShell(shell);
    ASSERT_TRUE(spinUntil([&] { return find("calendarRow:review") != nullptr; }, 3000)) << "the page lists the day";
    auto* sheet = find<QQuickItem>("findTimeSheet");
    ASSERT_NE(sheet, nullptr);
    // The item named findTimeSheet is in the window from the start but inactive. Its contents,
    // such as timeField, appear once the sheet is raised.
    EXPECT_FALSE(sheet->property("active").toBool());
    click(find("findTimeButton"));
    EXPECT_TRUE(calendar->showFindTime());
    ASSERT_TRUE(spinUntil([&] { return find("timeField") != nullptr; }, 3000)) << "the sheet is over the window";
    EXPECT_NE(find("agendaRow:review"), nullptr);
    click(find("titleField"));
    // Two presses, because a text field has the focus: the sheet is dismissed at once when no
    // field is being edited.
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !calendar->showFindTime(); }, 2000));
    // The model's flag and the removal of the sheet's items are awaited separately, as the items
    // may outlast the flag.
    ASSERT_TRUE(spinUntil([&] { return find("timeField") == nullptr; }, 2000));
    // The app must let go of the calendar here, because the fixture destroys the calendar first.
    app.calendar->model = nullptr;
}

// By keyboard the sheet is as modal as it is to the pointer: it has the focus as it comes up (Escape dismisses it
// at once), Tab and Shift+Tab go round its own controls, never the page behind, and the focus goes back after it.
TEST_F(FindTimeSheetTest, TheSheetKeepsTheKeyboardWhileItIsUp)
{
    ShellParts shell;
    showShell(shell);
    QQuickItem* button = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (button = find("findTimeButton")) != nullptr; }, 3000));
    // The button is given the focus so that there is a known place for the keyboard to return to
    // after the sheet closes.
    button->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem* before = window.activeFocusItem();
    ASSERT_NE(before, nullptr);
    calendar->openFindTime();
    ASSERT_TRUE(spinUntil([&] { return find("timeField") != nullptr; }, 3000));
    auto* layer = find<QQuickItem>("findTimeSheet")->property("item").value<QQuickItem*>();
    ASSERT_NE(layer, nullptr);
    // Climbs from the item towards the root and looks for a focus scope directly under the sheet's
    // layer. No item at all counts as outside, so losing the focus also fails the test.
    const auto inSheet = [&](QQuickItem* item) {
        for (QQuickItem* at = item; at; at = at->parentItem())
            if (at->parentItem() == layer && at->inherits("QQuickFocusScope"))
                return true;
        return false;
    };
    ASSERT_TRUE(inSheet(window.activeFocusItem())) << "the sheet has the keyboard as it comes up";
    for (const int k : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
        QSet<QQuickItem*> seen;
        for (int i = 0; i < 40; ++i) {
            key(k);
            QQuickItem* at = window.activeFocusItem();
            ASSERT_TRUE(inSheet(at)) << "key " << k << " press " << i << " left the sheet for "
                                     << (at ? at->objectName().toStdString() : "nothing");
            seen.insert(at);
        }
        // Staying inside would also hold for a focus stuck on one control, so at least five
        // different items must have been visited.
        EXPECT_GT(seen.size(), 4) << "it goes round the sheet's controls";
    }
    key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !calendar->showFindTime(); }, 2000)) << "Escape with no field chosen dismisses it";
    ASSERT_TRUE(spinUntil([&] { return find("timeField") == nullptr; }, 2000));
    // The pointers are compared, so it must be the very same item and not merely one on the same
    // page.
    EXPECT_EQ(window.activeFocusItem(), before) << "the keyboard goes back where it was";
    app.calendar->model = nullptr;
}

// Booking locally into Evolution Data Server's fixture calendar of the test session, not signed in to Google.
TEST_F(FindTimeSheetTest, BookingLocallyIntoTheDesktopCalendar)
{
    // Without the test session's calendar services there is nothing to book into, so the test is
    // skipped and not failed.
    if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
        GTEST_SKIP() << "needs the calendar services of scripts/test-session";
    EdsCalendar eds;
    ASSERT_EQ(eds.access(), DesktopCalendar::Access::fullAccess);
    // Calendars open in the background; their events come once they are open.
    ASSERT_TRUE(spinUntil([&] { return !eds.opening(); }, 10'000));
    desktop = &eds;
    // The fixture's meeting is given in UTC and turned into local time below, because the sheet
    // works in local days and hours. The clock is set three hours earlier, so the chosen times are
    // not in the past.
    const QDateTime review = QDateTime::fromString(QStringLiteral("2030-03-04T10:00:00Z"), Qt::ISODate);
    time.clock.setNow(review.addSecs(-3 * 3600));
    open();
    calendar->selectSchedulerDay(review.toLocalTime().date());
    const int reviewMinute = review.toLocalTime().time().hour() * 60 + review.toLocalTime().time().minute();
    calendar->setSchedulerHour(reviewMinute / 60, false);
    // Fifteen minutes after the meeting's start, so that the chosen time falls inside it.
    calendar->setSchedulerMinuteOfHour(reviewMinute % 60 + 15);
    settle();
    EXPECT_EQ(textOf("timeNoticeText"), "Clashes with Design review") << "the fixture calendar's meeting that day";
    ASSERT_NE(find("agendaRow:one-off-1"), nullptr);
    EXPECT_TRUE(find("agendaRow:one-off-1")->property("clashes").toBool());
    // Two hours later with the same minutes, which is clear of the meeting; the notice goes away.
    calendar->setSchedulerHour(reviewMinute / 60 + 2, false);
    settle();
    EXPECT_FALSE(find("timeNotice")->isVisible());
    // Booked at that hour a fortnight on: the tests beside this one read the fixture's weeks as they are, and an
    // event of this one among them for a moment would be a meeting they do not expect.
    calendar->selectSchedulerDay(review.toLocalTime().date().addDays(16));
    settle();
    EXPECT_FALSE(find("timeNotice")->isVisible());
    EXPECT_TRUE(textOf("confirmButton").startsWith(QStringLiteral("Create meeting \u00B7 ")));
    // The start is read before the click and later identifies the saved event. The two assertions
    // after it confirm the day and hour before anything is written to the calendar.
    const QDateTime booked = calendar->schedulerStart();
    ASSERT_EQ(booked.toLocalTime().date(), review.toLocalTime().date().addDays(16));
    ASSERT_EQ(booked.toLocalTime().time().hour(), reviewMinute / 60 + 2);
    click(find("confirmButton"));
    ASSERT_TRUE(spinUntil([&] { return view.messageKind() == "ok"; }, 10'000)) << view.messageText().toStdString();
    EXPECT_EQ(textOf("footerMessageText"), "Added to your calendar");
    time.clock.advance(900);
    ASSERT_TRUE(spinUntil([&] { return !view.showFindTime(); }, 3000));
    // The event is in the desktop calendar; it is taken out again for the tests that read the fixture week.
    std::optional<DesktopEvent> saved;
    // The range reaches from a minute before the start to an hour after it, and an exact match of
    // the start then picks out this booking.
    for (const DesktopEvent& e : readEventsNow(eds, booked.addSecs(-60), booked.addSecs(3600)))
        if (e.start == booked)
            saved = e;
    ASSERT_TRUE(saved.has_value());
    // No title was entered, so the event carries the default one.
    EXPECT_EQ(saved->title, QStringLiteral("Meeting"));
    // An empty result means that the removal reported no error.
    EXPECT_EQ(removeOccurrenceNow(eds, *saved), std::nullopt);
}

// Repeats the sizes of the plain rule test with real items: three of 100 by 24 with a spacing of
// 6. This checks that the item hands its children and its width to the rule.
TEST(ChipFlowItem, PlacesItsChildrenByTheRowRule)
{
    ASSERT_TRUE(softwareScene);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Mivo.Window\nChipFlow { width: 306; spacing: 6\n"
                      "Repeater { model: 3; Item { implicitWidth: 100; implicitHeight: 24 } } }",
                      QUrl::fromLocalFile("/nonexistent/Flow.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* flow = qobject_cast<ChipFlow*>(root.get());
    ASSERT_NE(flow, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(flow->rowCount(), 2);
    EXPECT_EQ(flow->implicitHeight(), 54);
    // Widening to the exact fit of 312 brings the three back to one row. No events are handled in
    // between, so the row count and the height must follow the width at once.
    flow->setWidth(312);
    EXPECT_EQ(flow->rowCount(), 1);
    EXPECT_EQ(flow->implicitHeight(), 24);
}

} // namespace
