// The upcoming row's context menu and removal confirmation through real pointer events on the Home list.
#include "base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "window/CalendarFeed.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using QuickPointer::centre;
using QuickPointer::click;

// The Home list of one meeting with a guest, in a window of its own.
struct List {
    FixtureAppModel app;
    CalendarFeed feed;
    WindowModel window;
    QuickView quick; // last: the view goes before the models it shows

    List()
    {
        const QDateTime now = TimeSource::shared().now();
        CalendarMeeting m;
        m.id = QStringLiteral("review");
        m.title = QStringLiteral("Budget review");
        m.start = now.addSecs(7200);
        m.end = now.addSecs(9000);
        m.attendees = {Attendee{QStringLiteral("Ada Byrne"), QStringLiteral("ada@example.org")}};
        feed.setUpcoming({m});
        window.setAppModel(&app.model(), &feed);
        quick.show("import QtQuick\nimport Mivo.Window\nUpcomingList { width: 700 }",
             {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)}}, QSize(760, 400), 30);
    }
};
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
