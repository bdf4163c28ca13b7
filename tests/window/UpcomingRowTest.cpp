// The upcoming row's context menu and removal confirmation through real pointer events on the Home list.
#include "core/base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/CalendarFeed.h"
#include "window/WindowModel.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {
const bool softwareScene = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}();

void click(QQuickWindow& window, QPointF at, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    QCoreApplication::processEvents();
}

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// The Home list of one meeting with a guest, in a window of its own.
struct List {
    FixtureAppModel app;
    CalendarFeed feed;
    WindowModel window;
    QQmlEngine engine;
    QQuickWindow view;
    std::unique_ptr<QObject> root;
    QString error;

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
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo.Window\nUpcomingList { width: 700 }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/List.qml")));
        root.reset(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&window)}}));
        if (!root) {
            error = component.errorString();
            return;
        }
        view.resize(760, 400);
        auto* item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(view.contentItem());
        item->setX(30);
        view.show();
        QCoreApplication::processEvents();
    }
    // Delegates of a repeater hang in the item tree only, so the search walks it.
    template <class T = QObject> T* find(const char* name) const { return find<T>(view.contentItem(), QLatin1String(name)); }
    template <class T> static T* find(QQuickItem* item, QLatin1String name)
    {
        if (T* found = item->findChild<T*>(name))
            return found;
        for (QQuickItem* child : item->childItems())
            if (T* found = find<T>(child, name))
                return found;
        return nullptr;
    }
};
} // namespace

TEST(UpcomingRow, TheContextMenuAsksBeforeCancellingAndKeepMeetingLeavesTheCalendarAlone)
{
    ASSERT_TRUE(softwareScene);
    List list;
    ASSERT_TRUE(list.root) << list.error.toStdString();
    QObject* menu = list.find("rowMenu");
    QObject* confirmation = list.find("removalConfirmation");
    ASSERT_TRUE(menu && confirmation);
    // The row sits under its day heading; a right click on it opens the menu, a left one would open the meeting.
    click(list.view, QPointF(300, 84), Qt::RightButton);
    ASSERT_TRUE(spinUntil([&] { return menu->property("visible").toBool(); }, 2000));
    EXPECT_EQ(menu->property("count").toInt(), 3) << "Prepare, the separator and the removal (no Join without a link)";
    QQuickItem* removal = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, removal), Q_ARG(int, 2));
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(list.window.upcoming()->rows()[0].removalTitle, QStringLiteral("Cancel meeting"));
    click(list.view, centre(removal), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return confirmation->property("visible").toBool(); }, 2000));
    EXPECT_EQ(confirmation->property("title").toString(), QStringLiteral("Cancel meeting"));

    auto* keep = list.find<QQuickItem>("keepButton");
    ASSERT_NE(keep, nullptr);
    click(list.view, centre(keep), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !confirmation->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(list.app.calendar->removed.empty());

    // Again, and this time the destructive button.
    click(list.view, QPointF(300, 84), Qt::RightButton);
    ASSERT_TRUE(spinUntil([&] { return menu->property("visible").toBool(); }, 2000));
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, removal), Q_ARG(int, 2));
    click(list.view, centre(removal), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return confirmation->property("visible").toBool(); }, 2000));
    auto* remove = list.find<QQuickItem>("removeButton");
    ASSERT_NE(remove, nullptr);
    click(list.view, centre(remove), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !list.app.calendar->removed.empty(); }, 2000));
    EXPECT_EQ(list.app.calendar->removed[0], QStringLiteral("review"));
    EXPECT_FALSE(confirmation->property("visible").toBool());
}
