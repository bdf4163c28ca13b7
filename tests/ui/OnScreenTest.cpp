// Endless motion only where it can be seen: the spinner and the live dot made inside a window that is hidden or
// was never shown keep still (their own `visible` is true there, and an animation running on it would wake the
// interface thread 60 times a second for the life of the process), move once the window shows, and stop again
// when it is hidden or when the item itself is.
#include "ui/Theme.h"
#include "ui/ViewEngine.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// Whether any endless animation under `item` runs.
bool anyRunning(const QObject* item)
{
    const auto objects = item->findChildren<QObject*>();
    return std::any_of(objects.begin(), objects.end(), [](const QObject* o) {
        return o->inherits("QQuickAbstractAnimation") && o->property("loops").toInt() == -1 &&
               o->property("running").toBool();
    });
}

} // namespace

TEST(OnScreen, EndlessMotionRunsOnlyWhileItsWindowShowsAndTheItemIsVisible)
{
    ASSERT_TRUE(softwareScene);
    ASSERT_FALSE(Theme::shared()->reduceMotion());
    for (const char* control : {"Spinner", "PulsingDot"}) {
        SCOPED_TRACE(control);
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Mivo.Ui\nItem { width: 40; height: 40\n") + control +
                              " { objectName: \"moving\" } }",
                          QUrl::fromLocalFile(QStringLiteral("/nonexistent/Motion.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(root.get());
        auto* moving = item->findChild<QQuickItem*>(QStringLiteral("moving"));
        ASSERT_NE(moving, nullptr);
        EXPECT_FALSE(anyRunning(moving)) << "in no window";

        QQuickWindow window;
        window.resize(60, 60);
        item->setParentItem(window.contentItem());
        ASSERT_TRUE(moving->isVisible());
        EXPECT_FALSE(anyRunning(moving)) << "in a window never shown";

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
        EXPECT_TRUE(spinUntil([&] { return anyRunning(moving); }, 2000)) << "once its window shows";

        moving->setVisible(false);
        EXPECT_FALSE(anyRunning(moving)) << "while the item itself is hidden";
        moving->setVisible(true);
        EXPECT_TRUE(anyRunning(moving));

        window.hide();
        EXPECT_TRUE(spinUntil([&] { return !anyRunning(moving); }, 2000)) << "once its window is hidden";
        window.show();
        EXPECT_TRUE(spinUntil([&] { return anyRunning(moving); }, 2000)) << "and again as it comes back";

        // Into another window that is not shown: it follows the window it is in now.
        QQuickWindow other;
        item->setParentItem(other.contentItem());
        EXPECT_FALSE(anyRunning(moving)) << "moved into a hidden window";
        item->setParentItem(nullptr);
    }
}
