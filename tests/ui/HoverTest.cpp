// Hover through the real event path: the control's own hover and its tip anchor both see the pointer, and a
// click dismisses a pending tip.
#include "base/TimeSource.h"
#include "ui/Theme.h"
#include "ui/TipCenter.h"
#include "ui/ViewEngine.h"
#include "support/SoftwareScene.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Loads small QML snippets into a real window and sends mouse events to that window, not to an
// item, so Qt Quick's own delivery decides which items see them. Each test builds a Scene, checks
// that its root exists, sends events and then reads QML properties or the shared TipCenter.
// Sending is synchronous, so results can be read straight after each event. This helper sends a
// move with no button held, which makes it a hover and not a drag.
void move(QQuickWindow& window, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// A 100 × 100 scene of the Mivo.Ui module loaded from `qml` and shown in a window of its own.
struct Scene {
    // Members are destroyed in reverse order, so the root item goes before the window it is shown
    // in and the engine that made it.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QString error;

    // On failure the root stays null, the error holds the component's message and the window is
    // never shown, so callers must check the root before using item().
    Scene(const QByteArray& qml, const char* name)
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + QString::fromUtf8(name)));
        // Bounded wait: 200 passes of up to 5 ms, about a second at most. A component still
        // loading after that creates nothing and takes the error path below.
        for (int i = 0; component.isLoading() && i < 200; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        root.reset(component.create());
        if (!root) {
            error = component.errorString();
            return;
        }
        window.resize(100, 100);
        // Sets only the visual parent; the unique_ptr still owns the item.
        item()->setParentItem(window.contentItem());
        window.show();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QQuickItem* item() const { return qobject_cast<QQuickItem*>(root.get()); }
};
} // namespace

TEST(Hover, IconButtonHoversAndStartsItsTip)
{
    ASSERT_TRUE(softwareScene);
    ScopedVirtualTime time;
    Theme::shared()->setPreviewMode(false);
    Scene scene("import QtQuick\nimport Mivo.Ui\nItem { width: 100; height: 100\n"
                "  IconButton { objectName: \"button\"; x: 20; y: 20; systemName: \"xmark\"; help: \"Close\" } }",
                "HoverProbe.qml");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickWindow& window = scene.window;

    auto* button = scene.item()->findChild<QQuickItem*>(QStringLiteral("button"));
    ASSERT_TRUE(button);
    move(window, QPointF(5, 5));
    EXPECT_FALSE(button->property("hovering").toBool());
    // The button starts at (20, 20), so this point is 14 units inside it on both axes, while the
    // earlier (5, 5) is outside.
    move(window, QPointF(34, 34));
    EXPECT_TRUE(button->property("hovering").toBool());
    EXPECT_TRUE(TipCenter::shared()->pending());
    EXPECT_EQ(TipCenter::shared()->current()->text(), QStringLiteral("Close"));

    // A click anywhere drops the pending tip.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_FALSE(TipCenter::shared()->pending());
    move(window, QPointF(90, 90));
    EXPECT_FALSE(button->property("hovering").toBool());
    scene.root.reset();
}

TEST(PressEvents, ReportsDownAtEveryMoveAndUpOnce)
{
    Scene scene("import QtQuick\nimport Mivo.Ui\nItem { width: 100; height: 100; property var log: []\n"
                "  PressEvents { anchors.fill: parent; onPressing: down => log.push(down) } }",
                "PressProbe.qml");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickWindow& window = scene.window;
    // `buttons` is the state after the event, so a release passes NoButton.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(20, 10), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(30, 10), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(30, 10), Qt::NoButton);
    const QVariantList log = scene.root->property("log").toList();
    // One press, two moves and one release give four entries; the assert also guards the indexing
    // below.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].toBool());
    EXPECT_TRUE(log[1].toBool());
    EXPECT_TRUE(log[2].toBool());
    EXPECT_FALSE(log[3].toBool());
}
