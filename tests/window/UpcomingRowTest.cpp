// The upcoming row's context menu and removal confirmation through real pointer events on the Home list.
#include "base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "support/HeldIncubation.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "window/CalendarFeed.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

using QuickPointer::centre;
using QuickPointer::click;

CalendarMeeting meeting(const QString& id, const QString& title, const QDateTime& start, int minutes)
{
    CalendarMeeting m;
    m.id = id;
    m.title = title;
    m.start = start;
    m.end = start.addSecs(minutes * 60);
    m.attendees = {Attendee{QStringLiteral("Ada Byrne"), QStringLiteral("ada@example.org")}};
    return m;
}

// `perDay` meetings on each of `days` days from tomorrow, 30 minutes apart, titled "<prefix> <day>.<n>".
std::vector<CalendarMeeting> week(int days, int perDay, const QString& prefix)
{
    const QDateTime tomorrow(TimeSource::shared().now().date().addDays(1), QTime(8, 0));
    std::vector<CalendarMeeting> meetings;
    for (int d = 0; d < days; ++d)
        for (int n = 0; n < perDay; ++n)
            meetings.push_back(meeting(QStringLiteral("%1-%2-%3").arg(prefix).arg(d).arg(n),
                                       QStringLiteral("%1 %2.%3").arg(prefix).arg(d).arg(n),
                                       tomorrow.addDays(d).addSecs(n * 1800), 25));
    return meetings;
}

const QByteArray justTheList = "import QtQuick\nimport Mivo.Window\nUpcomingList { width: 700 }";
// The list on a scrolled page, as Home places it.
const QByteArray onAPage = "import QtQuick\nimport Mivo.Ui\nimport Mivo.Window\n"
                           "Page { id: page; width: 760; height: 400; required property WindowModel model\n"
                           "    UpcomingList { width: parent.width; model: page.model } }";

// The Home list of `meetings` (one meeting with a guest unless given), in a window of its own; `incubation`, when
// given, makes the views' objects in steps only when told, as frames would.
struct List {
    FixtureAppModel app;
    CalendarFeed feed;
    WindowModel window;
    QuickView quick; // last: the view goes before the models it shows

    explicit List(std::vector<CalendarMeeting> meetings = {}, const QByteArray& qml = justTheList,
                  QQmlIncubationController* incubation = nullptr)
    {
        if (meetings.empty())
            meetings = {meeting(QStringLiteral("review"), QStringLiteral("Budget review"),
                                TimeSource::shared().now().addSecs(7200), 30)};
        feed.setUpcoming(meetings);
        window.setAppModel(&app.model(), &feed);
        if (incubation)
            quick.engine.setIncubationController(incubation);
        quick.show(qml, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)}}, QSize(760, 400), 30);
    }

    // The rows from top to bottom.
    [[nodiscard]] std::vector<QQuickItem*> rows() const
    {
        std::vector<QQuickItem*> found;
        collect(quick.view.contentItem(), found);
        // Laid out as the next frame would: rows just made stand at the top until their column's layout runs.
        for (QQuickItem* row : found)
            QMetaObject::invokeMethod(row->parentItem(), "forceLayout");
        if (!found.empty())
            QMetaObject::invokeMethod(found.front()->parentItem()->parentItem(), "forceLayout");
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
        });
        return found;
    }
    static void collect(QQuickItem* item, std::vector<QQuickItem*>& found)
    {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName().startsWith(QLatin1String("upcomingRow:")))
                found.push_back(child);
            collect(child, found);
        }
    }
    // The title a row shows; empty while what it shows is not made yet.
    static QString titleOf(QQuickItem* row)
    {
        auto* title = QuickPointer::find<QQuickItem>(row, QLatin1String("upcomingRowTitle"));
        return title ? title->property("text").toString() : QString();
    }
};

// Steps `incubation` until nothing is underway (at most `steps` steps); `each` after every step.
bool finish(HeldIncubation& incubation, const std::function<void()>& each = {}, int steps = 5000)
{
    for (int i = 0; i < steps && incubation.underway(); ++i) {
        incubation.step();
        QCoreApplication::processEvents();
        if (each)
            each();
    }
    return !incubation.underway();
}
} // namespace

TEST(UpcomingRow, TheContextMenuAsksBeforeCancellingAndKeepMeetingLeavesTheCalendarAlone)
{
    ASSERT_TRUE(softwareScene);
    List list;
    ASSERT_TRUE(list.quick.root) << list.quick.error.toStdString();
    // The menu and the question are made when first asked for.
    EXPECT_EQ(list.quick.find("rowMenu"), nullptr);
    EXPECT_EQ(list.quick.find("removalConfirmation"), nullptr);
    // The row sits under its day heading; a right click on it opens the menu, a left one would open the meeting.
    click(list.quick.view, QPointF(300, 84), Qt::RightButton);
    QObject* menu = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (menu = list.quick.find("rowMenu")) && menu->property("visible").toBool(); }));
    EXPECT_EQ(menu->property("count").toInt(), 3) << "Prepare, the separator and the removal (no Join without a link)";
    QQuickItem* removal = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, removal), Q_ARG(int, 2));
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(list.window.upcoming()->rows()[0].removalTitle, QStringLiteral("Cancel meeting"));
    click(list.quick.view, centre(removal), Qt::LeftButton);
    QObject* confirmation = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        return (confirmation = list.quick.find("removalConfirmation")) && confirmation->property("visible").toBool();
    }));
    EXPECT_EQ(confirmation->property("title").toString(), QStringLiteral("Cancel meeting"));

    auto* keep = list.quick.find<QQuickItem>("keepButton");
    ASSERT_NE(keep, nullptr);
    click(list.quick.view, centre(keep), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !confirmation->property("visible").toBool(); }));
    EXPECT_TRUE(list.app.calendar->removed.empty());

    // Again, and this time the destructive button.
    click(list.quick.view, QPointF(300, 84), Qt::RightButton);
    ASSERT_TRUE(spinUntil([&] { return menu->property("visible").toBool(); }));
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, removal), Q_ARG(int, 2));
    click(list.quick.view, centre(removal), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return confirmation->property("visible").toBool(); }));
    auto* remove = list.quick.find<QQuickItem>("removeButton");
    ASSERT_NE(remove, nullptr);
    click(list.quick.view, centre(remove), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !list.app.calendar->removed.empty(); }));
    EXPECT_EQ(list.app.calendar->removed[0], QStringLiteral("review"));
    EXPECT_FALSE(confirmation->property("visible").toBool());
}

// A row menu's item with a key shows it as this desktop writes it, right of its title; one without shows none.
TEST(UpcomingRow, ARowMenuItemWithAKeyShowsIt)
{
    ASSERT_TRUE(softwareScene);
    QuickView quick;
    quick.show("import QtQuick\nimport Mivo.Window\nItem { width: 400; height: 300\n"
               "    property alias menu: menu\n"
               "    RowMenu { id: menu; objectName: \"rowMenu\"\n"
               "        entries: [{symbol: \"doc.text\", text: \"Copy transcript\", shortcut: \"\\u2318\\u21E7C\"},\n"
               "                  {symbol: \"trash\", text: \"Remove\", destructive: true}] } }",
               {}, QSize(400, 300), 30);
    ASSERT_TRUE(quick.root) << quick.error.toStdString();
    QObject* menu = quick.find("rowMenu");
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    QQuickItem* copy = nullptr;
    QQuickItem* remove = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, copy), Q_ARG(int, 0));
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, remove), Q_ARG(int, 1));
    ASSERT_TRUE(copy && remove);
    auto* hint = QuickPointer::find<QQuickItem>(copy, QLatin1String("rowMenuShortcut"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Ctrl+Shift+C"));
    std::vector<QQuickItem*> titles;
    QuickPointer::collectWith(copy, "text", QStringLiteral("Copy transcript"), titles);
    ASSERT_FALSE(titles.empty());
    QQuickItem* title = titles.back();
    EXPECT_GT(hint->mapToItem(copy, QPointF(0, 0)).x(), title->mapToItem(copy, QPointF(title->implicitWidth(), 0)).x() + 8)
        << "the key stands clear of the title";
    EXPECT_FALSE(QuickPointer::find<QQuickItem>(remove, QLatin1String("rowMenuShortcut"))->isVisible());
}

// A long week's rows are made in steps between frames: each row holds its place and its keyboard stop from the
// start, what the rows show comes from the top down, and a calendar change while that is underway still ends
// with every row of the new week, in order, each under its day.
TEST(UpcomingRow, AWeeksRowsAreMadeInStepsAndEndCompleteAndInOrderAfterACalendarChange)
{
    ASSERT_TRUE(softwareScene);
    HeldIncubation incubation;
    QStringList warnings;
    List list(week(5, 12, QStringLiteral("Sync")), justTheList, &incubation);
    ASSERT_TRUE(list.quick.root) << list.quick.error.toStdString();
    QObject::connect(&list.quick.engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const QQmlError& e : errors)
            warnings << e.toString();
    });
    std::vector<QQuickItem*> rows = list.rows();
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_TRUE(incubation.underway()) << "nothing of the rows' looks is made before the first step";
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](QQuickItem* r) { return List::titleOf(r).isEmpty(); }));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->height(), 40) << i;
        EXPECT_TRUE(rows[i]->activeFocusOnTab()) << i;
        if (i > 0)
            EXPECT_GE(rows[i]->mapToScene(QPointF(0, 0)).y() - rows[i - 1]->mapToScene(QPointF(0, 0)).y(), 40) << i;
    }

    // The rows made so far are always the top ones: those on screen come first.
    bool fromTheTop = true;
    int steps = 0;
    const auto topDown = [&] {
        ++steps;
        const auto firstBlank = std::find_if(rows.begin(), rows.end(), [](QQuickItem* r) { return List::titleOf(r).isEmpty(); });
        fromTheTop = fromTheTop && std::all_of(firstBlank, rows.end(), [](QQuickItem* r) { return List::titleOf(r).isEmpty(); });
    };
    for (int i = 0; i < 5000 && incubation.underway() && List::titleOf(rows[20]).isEmpty(); ++i) {
        incubation.step();
        QCoreApplication::processEvents();
        topDown();
    }
    EXPECT_TRUE(fromTheTop);
    EXPECT_EQ(List::titleOf(rows[0]), QStringLiteral("Sync 0.0"));

    // The calendar changes halfway: a day fewer, another title, some meetings moved.
    std::vector<CalendarMeeting> changed = week(4, 12, QStringLiteral("Plan"));
    std::swap(changed[3].start, changed[7].start);
    std::swap(changed[3].end, changed[7].end);
    std::stable_sort(changed.begin(), changed.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    list.feed.setUpcoming(changed);
    QCoreApplication::processEvents();
    rows = list.rows();
    fromTheTop = true;
    ASSERT_TRUE(finish(incubation, topDown));
    EXPECT_TRUE(fromTheTop);
    rows = list.rows();
    const std::vector<MeetingRow>& shown = list.window.upcoming()->rows();
    ASSERT_EQ(rows.size(), shown.size());
    ASSERT_EQ(rows.size(), 48u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->objectName(), QStringLiteral("upcomingRow:") + shown[i].id) << i;
        EXPECT_EQ(List::titleOf(rows[i]), shown[i].title) << i;
    }
    EXPECT_EQ(List::titleOf(rows[3]), QStringLiteral("Plan 0.7")) << "in the order of their starts";
    std::vector<QQuickItem*> headings;
    for (int d = 1; d <= 4; ++d) {
        const QDate day = TimeSource::shared().now().date().addDays(d);
        const QString label = shown[size_t(d - 1) * 12].dayLabel + QStringLiteral(" \u00B7 ") + shown[size_t(d - 1) * 12].dayDate;
        std::vector<QQuickItem*> found;
        QuickPointer::collectWith(list.quick.view.contentItem(), "text", label, found);
        ASSERT_EQ(found.size(), 1u) << label.toStdString() << " " << day.toString().toStdString();
        EXPECT_TRUE(found.front()->isVisible());
        headings.push_back(found.front());
    }
    for (size_t d = 0; d < headings.size(); ++d)
        EXPECT_LT(headings[d]->mapToScene(QPointF(0, 0)).y(), rows[d * 12]->mapToScene(QPointF(0, 0)).y()) << "each day's heading is above its first row";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// By keyboard: the Menu key opens a row's menu, its removal item asks, Escape keeps the meeting and Return on the
// destructive button removes it; a row whose looks are not made yet answers the same.
TEST(UpcomingRow, TheMenuKeyOpensTheRowMenuAndItsRemovalAsksByKeyToo)
{
    ASSERT_TRUE(softwareScene);
    for (const bool made : {true, false}) {
        HeldIncubation incubation;
        List list({}, justTheList, made ? nullptr : &incubation);
        ASSERT_TRUE(list.quick.root) << list.quick.error.toStdString();
        auto* line = list.quick.find<QQuickItem>("upcomingRow:review");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(List::titleOf(line).isEmpty(), !made);
        line->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(line->hasActiveFocus());
        const auto choose = [&](QObject* menu) {
            // Down to the removal item (over the separator), then Return.
            for (int i = 0; i < 4 && menu->property("currentIndex").toInt() != 2; ++i)
                QTest::keyClick(&list.quick.view, Qt::Key_Down);
            ASSERT_EQ(menu->property("currentIndex").toInt(), 2) << made;
            QTest::keyClick(&list.quick.view, Qt::Key_Return);
        };
        QTest::keyClick(&list.quick.view, Qt::Key_Menu);
        QObject* menu = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (menu = list.quick.find("rowMenu")) && menu->property("opened").toBool(); })) << made;
        choose(menu);
        QObject* confirmation = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            return (confirmation = list.quick.find("removalConfirmation")) && confirmation->property("opened").toBool();
        })) << made;
        QTest::keyClick(&list.quick.view, Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !confirmation->property("visible").toBool(); }));
        EXPECT_TRUE(list.app.calendar->removed.empty()) << "Escape keeps the meeting";

        line->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&list.quick.view, Qt::Key_Menu);
        ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
        choose(menu);
        ASSERT_TRUE(spinUntil([&] { return confirmation->property("opened").toBool(); }));
        auto* remove = list.quick.find<QQuickItem>("removeButton");
        ASSERT_NE(remove, nullptr);
        remove->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&list.quick.view, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return !list.app.calendar->removed.empty(); })) << made;
        EXPECT_EQ(list.app.calendar->removed[0], QStringLiteral("review"));
    }
}

// On a page too short for a long week, the arrows walk down to the last row, even before the rows' looks are
// made, and the page scrolls to show it; once made it shows its meeting.
TEST(UpcomingRow, WalkingToTheLastRowOfALongWeekScrollsItIntoSight)
{
    ASSERT_TRUE(softwareScene);
    HeldIncubation incubation;
    List list(week(7, 10, QStringLiteral("Review")), onAPage, &incubation);
    ASSERT_TRUE(list.quick.root) << list.quick.error.toStdString();
    std::vector<QQuickItem*> rows = list.rows();
    ASSERT_EQ(rows.size(), 70u);
    QQuickItem* last = rows.back();
    EXPECT_GT(last->mapToScene(QPointF(0, 0)).y(), 400) << "the last row starts below the window";
    rows.front()->forceActiveFocus(Qt::TabFocusReason);
    for (size_t i = 1; i < rows.size(); ++i)
        QTest::keyClick(&list.quick.view, Qt::Key_Down);
    EXPECT_TRUE(last->hasActiveFocus());
    ASSERT_TRUE(finish(incubation));
    QCoreApplication::processEvents();
    const QRectF shown = QuickPointer::sceneRect(last);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), 400);
    EXPECT_EQ(List::titleOf(last), QStringLiteral("Review 6.9"));
    auto* title = QuickPointer::find<QQuickItem>(last, QLatin1String("upcomingRowTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_LT(QuickPointer::sceneRect(rows.front()).bottom(), 0) << "the first row has scrolled away";
}

// A change in the calendar remakes only what changed: the rows of the meetings that stay keep their views (and
// with them their looks, hover and menu), a retitled meeting reads its new title in place, a new one is made and
// the gone one leaves; the week reads in order throughout.
TEST(UpcomingRow, ACalendarChangeKeepsTheRowsOfTheMeetingsThatStay)
{
    ASSERT_TRUE(softwareScene);
    HeldIncubation incubation;
    std::vector<CalendarMeeting> meetings = week(3, 10, QStringLiteral("Sync"));
    List list(meetings, justTheList, &incubation);
    ASSERT_TRUE(list.quick.root) << list.quick.error.toStdString();
    ASSERT_TRUE(finish(incubation));
    std::vector<QPointer<QQuickItem>> before;
    for (QQuickItem* row : list.rows())
        before.emplace_back(row);
    ASSERT_EQ(before.size(), 30u);
    QPointer<QQuickItem> looks = QuickPointer::find<QQuickItem>(before[12], QLatin1String("upcomingRowLooks"));
    ASSERT_TRUE(looks);

    std::vector<CalendarMeeting> changed = meetings;
    changed[12].title = QStringLiteral("Sync renamed");
    changed.erase(changed.begin() + 20);                                   // the first of the third day goes
    changed.insert(changed.begin() + 5, meeting(QStringLiteral("added"), QStringLiteral("Added"),
                                                changed[4].start.addSecs(60), 10));
    list.feed.setUpcoming(changed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(incubation.underway()) << "the new row's looks are made in steps";
    ASSERT_TRUE(finish(incubation));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before[20]) << "the gone meeting's row leaves";

    const std::vector<QQuickItem*> after = list.rows();
    const std::vector<MeetingRow>& shown = list.window.upcoming()->rows();
    ASSERT_EQ(after.size(), 30u);
    ASSERT_EQ(shown.size(), 30u);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->objectName(), QStringLiteral("upcomingRow:") + shown[i].id) << i;
        EXPECT_EQ(List::titleOf(after[i]), shown[i].title) << i;
    }
    EXPECT_EQ(List::titleOf(after[5]), QStringLiteral("Added"));
    EXPECT_EQ(List::titleOf(after[13]), QStringLiteral("Sync renamed"));
    for (size_t i : {0u, 4u, 12u, 19u, 21u, 29u})
        EXPECT_TRUE(before[i]) << "the row of a meeting that stays is kept: " << i;
    EXPECT_TRUE(looks) << "and so are its looks";
    EXPECT_EQ(before[0].data(), after[0]);
    EXPECT_EQ(before[29].data(), after[29]);
    // The third day's heading moved to its new first meeting.
    const QString third = shown[21].dayLabel + QStringLiteral(" \u00B7 ") + shown[21].dayDate;
    std::vector<QQuickItem*> headings;
    QuickPointer::collectWith(list.quick.view.contentItem(), "text", third, headings);
    ASSERT_EQ(std::count_if(headings.begin(), headings.end(), [](QQuickItem* h) { return h->isVisible(); }), 1);
    EXPECT_TRUE(shown[21].firstOfDay);
    EXPECT_EQ(shown[21].id, QStringLiteral("Sync-2-1"));
}
