// The shared controls by keyboard alone, through the window's real key path: Tab and Shift+Tab stop at every
// button, toggle, option and tab (and the text field between them), the focused one draws its ring, and Space,
// Return or Enter presses it. A click or focus given by code draws no ring.
#include "ui/Theme.h"
#include "ui/ViewEngine.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One of each control in a column; each press is counted on the root under the control's name.
const char* const controlsQml = R"(
import QtQuick
import Mivo.Ui
Column {
    width: 400
    spacing: 6
    property var presses: ({})
    function count(name) { const p = presses; p[name] = (p[name] || 0) + 1; presses = p }
    property bool toggleChecked: toggle.checked
    property var segment: segmented.selection
    property var tab: "one"
    PrimaryButton { objectName: "primary"; text: "Save"; onClicked: count("primary") }
    SecondaryButton { objectName: "secondary"; text: "Cancel"; onClicked: count("secondary") }
    SecondaryButton { objectName: "disabled"; text: "Off"; enabled: false; onClicked: count("disabled") }
    TolvaTextField { objectName: "field"; placeholder: "Name" }
    TertiaryButton { objectName: "tertiary"; text: "More"; onClicked: count("tertiary") }
    IconButton { objectName: "icon"; systemName: "xmark"; help: "Close"; onClicked: count("icon") }
    RowButton { objectName: "row"; width: 200; height: 30; onClicked: count("row"); Text { text: "A row" } }
    TolvaToggle { id: toggle; objectName: "toggle"; width: 200; text: "Sounds" }
    Segmented {
        id: segmented
        objectName: "segmented"
        options: [{value: "a", title: "Alpha"}, {value: "b", title: "Beta"}]
        selection: "a"
    }
    UnderlineTabs {
        objectName: "tabs"
        tabs: [{value: "one", title: "One"}, {value: "two", title: "Two"}]
        selection: parent.tab
        onPicked: value => parent.tab = value
    }
}
)";

struct ControlsScene {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QString error;

    ControlsScene()
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(controlsQml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/KeyboardProbe.qml")));
        root.reset(component.create());
        if (!root) {
            error = component.errorString();
            return;
        }
        window.resize(420, 520);
        item()->setParentItem(window.contentItem());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 10000))
            error = QStringLiteral("the window did not show");
    }
    [[nodiscard]] QQuickItem* item() const { return qobject_cast<QQuickItem*>(root.get()); }
    [[nodiscard]] QQuickItem* named(const char* name) const { return item()->findChild<QQuickItem*>(QString::fromUtf8(name)); }
    // The name of the control holding the focus: the focused item or its nearest named ancestor; for an option
    // or a tab, the control's name and its title.
    [[nodiscard]] QString focused() const
    {
        QQuickItem* at = window.activeFocusItem();
        QString title;
        for (; at && at != window.contentItem(); at = at->parentItem()) {
            if (title.isEmpty() && at->property("modelData").isValid())
                title = at->property("modelData").toMap().value(QStringLiteral("title")).toString();
            if (!at->objectName().isEmpty())
                return title.isEmpty() ? at->objectName() : at->objectName() + QLatin1Char(' ') + title;
        }
        return {};
    }
    // Whether the item holding the focus draws its ring: a visible FocusRing child.
    [[nodiscard]] bool ringShown() const
    {
        QQuickItem* at = window.activeFocusItem();
        if (!at)
            return false;
        const auto children = at->childItems();
        return std::any_of(children.begin(), children.end(), [](QQuickItem* child) {
            return QString::fromUtf8(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) &&
                   child->isVisible();
        });
    }
    [[nodiscard]] int presses(const char* name) const
    {
        return root->property("presses").toMap().value(QString::fromUtf8(name)).toInt();
    }
};

} // namespace

TEST(KeyboardFocus, TabAndShiftTabStopAtEveryControlWithItsRing)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    ControlsScene scene;
    ASSERT_TRUE(scene.root && scene.error.isEmpty()) << scene.error.toStdString();

    // The disabled button is skipped; the field sits between the buttons as a form has it.
    const QStringList order{QStringLiteral("primary"),     QStringLiteral("secondary"),    QStringLiteral("field"),
                            QStringLiteral("tertiary"),    QStringLiteral("icon"),         QStringLiteral("row"),
                            QStringLiteral("toggle"),      QStringLiteral("segmented Alpha"),
                            QStringLiteral("segmented Beta"), QStringLiteral("tabs One"), QStringLiteral("tabs Two")};
    QStringList forward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        forward << scene.focused();
        if (forward.last() != QLatin1String("field")) {
            EXPECT_TRUE(scene.ringShown()) << "no ring on " << forward.last().toStdString();
        }
    }
    EXPECT_EQ(forward.join(QLatin1String(", ")).toStdString(), order.join(QLatin1String(", ")).toStdString());

    QStringList backward;
    for (int i = 0; i < order.size() - 1; ++i) {
        QTest::keyClick(&scene.window, Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(scene.focused());
    }
    EXPECT_EQ(backward.join(QLatin1String(", ")).toStdString(), order.mid(0, order.size() - 1).join(QLatin1String(", ")).toStdString());
    scene.root.reset();
}

TEST(KeyboardFocus, SpaceReturnAndEnterPressTheFocusedControlOnce)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    ControlsScene scene;
    ASSERT_TRUE(scene.root && scene.error.isEmpty()) << scene.error.toStdString();

    struct Case {
        const char* control;
        int tabs; // Tab presses from nothing focused
    };
    const Case buttons[] = {{"primary", 1}, {"secondary", 2}, {"tertiary", 4}, {"icon", 5}, {"row", 6}};
    for (const Case& c : buttons) {
        QQuickItem* control = scene.named(c.control);
        ASSERT_TRUE(control) << c.control;
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(&scene.window, Qt::Key_Tab);
        ASSERT_EQ(scene.focused().toStdString(), c.control);
        QTest::keyClick(&scene.window, Qt::Key_Space);
        QTest::keyClick(&scene.window, Qt::Key_Return);
        QTest::keyClick(&scene.window, Qt::Key_Enter, Qt::KeypadModifier);
        // A key held down presses once.
        QTest::sendKeyEvent(QTest::KeyAction::Press, &scene.window, Qt::Key_Space, ' ', Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QCoreApplication::sendEvent(&scene.window, &repeat);
        QTest::sendKeyEvent(QTest::KeyAction::Release, &scene.window, Qt::Key_Space, ' ', Qt::NoModifier);
        EXPECT_EQ(scene.presses(c.control), 4) << c.control;
        // Ctrl+Space is no press.
        QTest::keyClick(&scene.window, Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(scene.presses(c.control), 4) << c.control;
        control->setFocus(false);
        scene.window.contentItem()->forceActiveFocus();
    }

    // The toggle flips, the option and the tab are picked.
    scene.window.contentItem()->forceActiveFocus();
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(&scene.window, Qt::Key_Tab);
    ASSERT_EQ(scene.focused().toStdString(), "toggle");
    QTest::keyClick(&scene.window, Qt::Key_Space);
    EXPECT_TRUE(scene.root->property("toggleChecked").toBool());
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    ASSERT_EQ(scene.focused().toStdString(), "segmented Beta");
    QTest::keyClick(&scene.window, Qt::Key_Space);
    EXPECT_EQ(scene.root->property("segment").toString().toStdString(), "b");
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    ASSERT_EQ(scene.focused().toStdString(), "tabs Two");
    QTest::keyClick(&scene.window, Qt::Key_Return);
    EXPECT_EQ(scene.root->property("tab").toString().toStdString(), "two");
    scene.root.reset();
}

TEST(KeyboardFocus, NoRingForAClickOrFocusGivenByCode)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    ControlsScene scene;
    ASSERT_TRUE(scene.root && scene.error.isEmpty()) << scene.error.toStdString();
    QQuickItem* primary = scene.named("primary");
    ASSERT_TRUE(primary);

    // A click presses the button and moves no focus onto it.
    const QPointF centre = primary->mapToScene(QPointF(primary->width() / 2, primary->height() / 2));
    QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_EQ(scene.presses("primary"), 1);
    EXPECT_FALSE(primary->hasActiveFocus());

    // Focus given by code (a view opening on its first control) draws no ring; Tab from there does.
    primary->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(primary->hasActiveFocus());
    EXPECT_FALSE(scene.ringShown());
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    ASSERT_EQ(scene.focused().toStdString(), "secondary");
    EXPECT_TRUE(scene.ringShown());
    // The ring goes with the focus.
    QQuickItem* secondary = scene.named("secondary");
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    const auto rings = secondary->childItems();
    EXPECT_TRUE(std::none_of(rings.begin(), rings.end(), [](QQuickItem* child) {
        return QString::fromUtf8(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) && child->isVisible();
    }));
    scene.root.reset();
}

// Tab through a page longer than its window: the page scrolls each focused control into sight, and Shift+Tab
// back to the first brings the top back.
TEST(KeyboardFocus, TabScrollsThePageToTheFocusedControl)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Mivo.Ui
Page {
    width: 500; height: 300
    title: "Long"
    Repeater {
        model: 6
        Item {
            required property int index
            width: 400; height: 220
            SecondaryButton { objectName: "button" + parent.index; anchors.bottom: parent.bottom; text: "Button " + parent.index }
        }
    }
}
)", QUrl::fromLocalFile(QStringLiteral("/nonexistent/LongPage.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* page = qobject_cast<QQuickItem*>(root.get());
    QQuickWindow window;
    window.resize(500, 300);
    page->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

    const auto inSight = [&](QQuickItem* item) {
        const QRectF r = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= 0 && r.bottom() <= page->height();
    };
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(&window, Qt::Key_Tab);
        QQuickItem* focused = window.activeFocusItem();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName().toStdString(), "button" + std::to_string(i));
        EXPECT_TRUE(inSight(focused)) << "button " << i << " is out of sight";
    }
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    QQuickItem* first = window.activeFocusItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName().toStdString(), "button0");
    EXPECT_TRUE(inSight(first));
}

namespace {

// A list of rows in a column, one row holding a button of its own, between two buttons outside the list.
const char* const listQml = R"(
import QtQuick
import Mivo.Ui
Column {
    id: root
    width: 300
    property var presses: []
    property var menus: []
    SecondaryButton { objectName: "before"; text: "Before" }
    Column {
        id: rows
        width: parent.width
        Repeater {
            model: 4
            Item {
                id: row
                required property int index
                objectName: "row" + index
                width: rows.width
                height: 30
                activeFocusOnTab: true
                KeyboardFocus.list: rows
                KeyboardFocus.onActivated: root.presses = root.presses.concat([row.index])
                KeyboardFocus.onMenuRequested: root.menus = root.menus.concat([row.index])
                FocusRing { shown: row.KeyboardFocus.shown }
                TertiaryButton { objectName: "inner" + row.index; visible: row.index === 1; x: 200; text: "Join" }
            }
        }
    }
    SecondaryButton { objectName: "after"; text: "After" }
}
)";

// A scene of `qml` alone in a window of `size`, shown.
struct ProbeScene {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;
    QString error;
    ProbeScene(const char* qml, QSize size)
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/Probe.qml")));
        root.reset(component.create());
        if (!root) {
            error = component.errorString();
            return;
        }
        window.resize(size);
        item()->setParentItem(window.contentItem());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 10000))
            error = QStringLiteral("the window did not show");
    }
    [[nodiscard]] QQuickItem* item() const { return qobject_cast<QQuickItem*>(root.get()); }
};

bool ringDrawnOn(const QQuickItem* item)
{
    const auto children = item ? item->childItems() : QList<QQuickItem*>{};
    return std::any_of(children.begin(), children.end(), [](QQuickItem* child) {
        return QString::fromUtf8(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) && child->isVisible();
    });
}

QString focusedName(QQuickWindow& window)
{
    for (QQuickItem* at = window.activeFocusItem(); at; at = at->parentItem())
        if (!at->objectName().isEmpty())
            return at->objectName();
    return {};
}

} // namespace

// Up and Down move between the rows of a list, stepping over a row's own button, with the ring; at either end
// they stay; Tab still reaches the row's button and leaves the list. The Menu key and Shift+F10 ask for the row's
// menu, and Space presses the row the arrows reached.
TEST(KeyboardFocus, ArrowsMoveWithinAListAndStopAtItsEnds)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    ProbeScene scene(listQml, QSize(320, 240));
    ASSERT_TRUE(scene.root && scene.error.isEmpty()) << scene.error.toStdString();
    QQuickWindow& window = scene.window;
    QObject* root = scene.root.get();

    QTest::keyClick(&window, Qt::Key_Tab);
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(window).toStdString(), "row0");

    struct Step {
        Qt::Key key;
        const char* lands;
    };
    const Step steps[] = {{Qt::Key_Up, "row0"},   {Qt::Key_Down, "row1"}, {Qt::Key_Down, "row2"},
                          {Qt::Key_Down, "row3"}, {Qt::Key_Down, "row3"}, {Qt::Key_Up, "row2"},
                          {Qt::Key_Up, "row1"},   {Qt::Key_Up, "row0"},   {Qt::Key_Down, "row1"}};
    std::string path;
    for (const Step& s : steps) {
        QTest::keyClick(&window, s.key);
        path += (path.empty() ? "" : ", ") + focusedName(window).toStdString();
        EXPECT_TRUE(window.activeFocusItem() && window.activeFocusItem()->property("activeFocusOnTab").toBool());
    }
    EXPECT_EQ(path, "row0, row1, row2, row3, row3, row2, row1, row0, row1");
    EXPECT_TRUE(ringDrawnOn(window.activeFocusItem())) << "an arrow's move draws the ring";

    QTest::keyClick(&window, Qt::Key_Space);
    QTest::keyClick(&window, Qt::Key_Menu);
    QTest::keyClick(&window, Qt::Key_F10, Qt::ShiftModifier);
    // A modified arrow is not the list's.
    QTest::keyClick(&window, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(window).toStdString(), "row1");
    EXPECT_EQ(root->property("presses").toList(), QVariantList{1});
    EXPECT_EQ(root->property("menus").toList(), (QVariantList{1, 1}));

    // Tab goes through the row's own button to the next row, and from the last row out of the list.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(focusedName(window).toStdString(), "inner1");
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(focusedName(window).toStdString(), "row2");
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(focusedName(window).toStdString(), "after");
    // Outside a list the arrows move nothing.
    QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(focusedName(window).toStdString(), "after");
}

// A long list view makes its rows as they scroll into sight and reuses the ones that scroll out, so the order it
// made them in is not the order they show. Tab and Down still go down the rows in order, and the view follows
// the focused row; Shift+Tab and Up go back up the same way.
TEST(KeyboardFocus, TabAndArrowsGoDownAScrollingListInTheOrderItShows)
{
    ASSERT_TRUE(softwareScene);
    Theme::shared()->setPreviewMode(false);
    ProbeScene scene(R"(
import QtQuick
import Mivo.Ui
ListView {
    id: view
    width: 300; height: 200
    model: 60
    reuseItems: true
    cacheBuffer: 0
    currentIndex: -1
    keyNavigationEnabled: false
    delegate: Item {
        id: row
        required property int index
        objectName: "row" + index
        width: ListView.view.width
        height: 40
        activeFocusOnTab: true
        KeyboardFocus.list: ListView.view
    }
}
)", QSize(300, 200));
    ASSERT_TRUE(scene.root && scene.error.isEmpty()) << scene.error.toStdString();
    QQuickWindow& window = scene.window;
    QQuickItem* view = scene.item();

    // Scroll down to the middle and back up a row at a time, as a wheel does: going up, each row is made (or
    // reused) above the one made before it.
    for (int y = 40; y <= 1200; y += 40) {
        view->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }
    for (int y = 1160; y >= 0; y -= 40) {
        view->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }

    const auto inSight = [&](QQuickItem* item) {
        const QRectF r = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= -0.5 && r.bottom() <= view->height() + 0.5;
    };
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(window).toStdString(), "row0");
    for (int i = 1; i < 30; ++i) {
        QTest::keyClick(&window, i % 2 ? Qt::Key_Tab : Qt::Key_Down);
        QCoreApplication::processEvents();
        ASSERT_EQ(focusedName(window).toStdString(), "row" + std::to_string(i));
        EXPECT_TRUE(inSight(window.activeFocusItem())) << "row " << i << " is out of sight";
    }
    for (int i = 28; i >= 10; --i) {
        if (i % 2)
            QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(&window, Qt::Key_Up);
        QCoreApplication::processEvents();
        ASSERT_EQ(focusedName(window).toStdString(), "row" + std::to_string(i));
        EXPECT_TRUE(inSight(window.activeFocusItem())) << "row " << i << " is out of sight";
    }
}
