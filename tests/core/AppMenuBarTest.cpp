// The window's menu bar through the real pointer and key path: a menu closed with Escape, or by a click outside
// it, leaves no title lit once the pointer is elsewhere; a title is lit while its menu is open or the pointer is
// over it.
#include "ui/ViewEngine.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

void pointerTo(QQuickWindow& window, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

QQuickItem* title(QQuickItem* bar, int index)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

QPointF centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

} // namespace

TEST(AppMenuBar, AClosedMenuLeavesItsTitleUnlitOnceThePointerLeaves)
{
    ASSERT_TRUE(softwareScene);
    // Controls follow the pointer only where the platform asks for hover effects, as a desktop with a mouse does.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Core/AppMenuBar.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* bar = qobject_cast<QQuickItem*>(made.get());
    QQuickWindow window;
    window.resize(600, 400);
    bar->setParentItem(window.contentItem());
    bar->setWidth(600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

    QQuickItem* file = title(bar, 1);
    ASSERT_TRUE(file);
    QObject* menu = file->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    const QPointF away(300, 300);

    const struct {
        const char* how;
        std::function<void()> close;
    } closings[] = {
        // The bar's own close, which must stay closed.
        {"a click on its title", [&] { QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(file).toPoint()); }},
        {"Escape", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"a click outside", [&] { QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, away.toPoint()); }},
        // Once more, so the click after an Escape is seen to open the menu again.
        {"Escape again", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.how);
        pointerTo(window, away);
        pointerTo(window, centreOf(file));
        EXPECT_TRUE(file->property("highlighted").toBool()) << "lit under the pointer";
        if (!menu->property("visible").toBool())
            QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(file).toPoint());
        ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
        EXPECT_TRUE(file->property("highlighted").toBool()) << "lit while its menu is open";
        c.close();
        ASSERT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); }));
        spinUntil([] { return false; }, 100);
        EXPECT_FALSE(menu->property("visible").toBool()) << "opened again by itself";
        pointerTo(window, QPointF(away.x(), away.y() + 1));
        pointerTo(window, away);
        EXPECT_FALSE(file->property("highlighted").toBool()) << "still lit with its menu closed and the pointer elsewhere";
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(title(bar, i)->property("highlighted").toBool()) << i;
    }

    // Escape with the pointer left on the title, and a click there at once: the menu opens again.
    pointerTo(window, centreOf(file));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(file).toPoint());
    ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !menu->property("visible").toBool(); }));
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(file->property("highlighted").toBool()) << "lit under the pointer";
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(file).toPoint());
    EXPECT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); })) << "the first click after Escape opens it";
}
