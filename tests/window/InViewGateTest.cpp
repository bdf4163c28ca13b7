// The gate of a section at the end of a scrolled column, in a shown window: the section is made in the first
// frame when its place is on screen, not before it is scrolled to otherwise, and only ever once. As at a launch,
// the page is made empty and filled before its first frame: the column holds a nested column whose new height
// comes from its own layout, in the polish step, so a gate that decided on the positions as found would see the
// column's end near the top and make the section at once.
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr char page[] = R"(
import QtQuick
import Mivo.Window
Flickable {
    id: flick
    width: 400; height: 300
    contentHeight: body.height
    property real above: 100
    property bool wanted: true
    property bool onlyInView: true
    property int made: 0
    property int dropped: 0
    property bool reached: gate.reached
    Column {
        id: body
        width: parent.width
        spacing: 20
        Column {
            width: parent.width
            Rectangle { width: 10; height: flick.above / 2 }
            Rectangle { width: 10; height: flick.above / 2 }
        }
        Loader {
            active: gate.reached && flick.wanted
            visible: active
            sourceComponent: Rectangle {
                width: 10; height: 60
                Component.onCompleted: flick.made++
                Component.onDestruction: flick.dropped++
            }
        }
        InViewGate { id: gate; wanted: flick.wanted; onlyInView: flick.onlyInView }
    }
}
)";

struct GatedPage {
    // Made with `above` 0 and nothing wanted; `properties` are set after, before the window is shown.
    explicit GatedPage(const QVariantMap& properties)
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(page, QUrl::fromLocalFile(QStringLiteral("/nonexistent/GatedPage.qml")));
        root.reset(component.createWithInitialProperties({{QStringLiteral("above"), 0}, {QStringLiteral("wanted"), false}}));
        error = component.errorString();
        item = qobject_cast<QQuickItem*>(root.get());
        if (!item)
            return;
        view.resize(400, 300);
        item->setParentItem(view.contentItem());
        for (auto it = properties.begin(); it != properties.end(); ++it)
            root->setProperty(it.key().toUtf8().constData(), it.value());
        root->setProperty("wanted", true);
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [this] {
            if (madeAtFirstFrame < 0)
                madeAtFirstFrame = made();
        }, Qt::DirectConnection);
        view.show();
    }
    [[nodiscard]] int made() const { return root->property("made").toInt(); }
    [[nodiscard]] int dropped() const { return root->property("dropped").toInt(); }
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QString error;
    QQuickWindow view;
    QQuickItem* item = nullptr;
    int madeAtFirstFrame = -1;
};

} // namespace

TEST(InViewGate, MakesTheSectionInTheFirstFrameOnlyWhenItsPlaceIsOnScreen)
{
    ASSERT_TRUE(softwareScene);
    struct Case {
        const char* what;
        qreal above;
        bool onlyInView;
        int madeAtFirstFrame;
    };
    const Case cases[] = {
        {"its place on screen", 100, true, 1},
        {"just above the bottom edge", 279, true, 1},
        {"below the bottom edge", 281, true, 0},
        {"far below", 2000, true, 0},
        {"far below, but every section wanted", 2000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GatedPage p({{QStringLiteral("above"), c.above}, {QStringLiteral("onlyInView"), c.onlyInView}});
        ASSERT_TRUE(p.item) << p.error.toStdString();
        ASSERT_TRUE(spinUntil([&] { return p.madeAtFirstFrame >= 0; }));
        EXPECT_EQ(p.madeAtFirstFrame, c.madeAtFirstFrame);
        QCoreApplication::processEvents();
        EXPECT_EQ(p.made(), c.madeAtFirstFrame) << "nothing more is made once the page is drawn";
        EXPECT_EQ(p.dropped(), 0);
    }
}

TEST(InViewGate, ScrollingToThePlaceMakesTheSectionOnceAndItStays)
{
    ASSERT_TRUE(softwareScene);
    GatedPage p({{QStringLiteral("above"), 600}});
    ASSERT_TRUE(p.item) << p.error.toStdString();
    ASSERT_TRUE(spinUntil([&] { return p.madeAtFirstFrame >= 0; }));
    EXPECT_EQ(p.made(), 0);

    // Part of the way: the place is still below the edge.
    p.item->setProperty("contentY", 200);
    QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil([&] { return p.view.isExposed(); }));
    p.view.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.made(), 0);

    // To the end of the content: the column's end comes into view.
    p.item->setProperty("contentY", 340);
    ASSERT_TRUE(spinUntil([&] { return p.made() == 1; }));
    EXPECT_TRUE(p.root->property("reached").toBool());

    // Back to the top and down again: the section stays, made once.
    p.item->setProperty("contentY", 0);
    QCoreApplication::processEvents();
    p.item->setProperty("contentY", 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.made(), 1);
    EXPECT_EQ(p.dropped(), 0);

    // No longer wanted, then wanted again: the Loader drops and makes it as it does without a gate; the gate
    // stays reached.
    p.root->setProperty("wanted", false);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.dropped(), 1);
    p.root->setProperty("wanted", true);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.made(), 2);
}
