/*
 * Drives the shared PlayerWindow through opening, replacement, closing and key presses, with a
 * fake backend behind each model. A test builds a PlayerRig, which hands the window owner a QML
 * engine, then makes a model and passes it to show. Full screen and some deletions arrive through
 * the event loop, so the tests spin until the state is reached instead of checking at once. The
 * owner is one object shared by the tests, which is why the rig closes its window at the end.
 */
#include "recordings/PlayerWindow.h"

#include "doubles/FakePlayerBackend.h"
#include "recordings/PlaybackModel.h"
#include "recordings/PlayerSettings.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The destructor's body runs before the members are destroyed, so the window closes while its
// engine still exists. In the tests the model is declared after the rig and therefore goes first.
struct PlayerRig {
    QQmlEngine engine;
    PlayerWindow& windows = *PlayerWindow::shared();
    PlayerRig()
    {
        ViewEngine::prepare(engine);
        windows.setEngine(&engine);
    }
    ~PlayerRig() { windows.close(); }
    static std::unique_ptr<PlaybackModel> model()
    {
        // Held by its own type until becomeReady is called, then owned by the model, which thus
        // receives a backend that is already ready.
        auto* player = new FakePlayerBackend;
        player->becomeReady(60);
        return std::make_unique<PlaybackModel>(std::unique_ptr<PlayerBackend>(player));
    }
    // False when there is no window, so it can be polled at any stage.
    bool fullScreen() { return windows.window() && windows.window()->windowStates().testFlag(Qt::WindowFullScreen); }
};

// The texts the player's controls speak, in the window's item tree.
QStringList spokenButtons(QQuickItem* item)
{
    QStringList names;
    if (!item)
        return names;
    // An item without a tip gives an invalid QVariant, whose text is empty, so it is skipped while
    // its children are still searched.
    const QString name = item->property("tip").toString();
    if (!name.isEmpty())
        names << name;
    for (QQuickItem* child : item->childItems())
        names << spokenButtons(child);
    return names;
}

} // namespace

TEST(PlayerWindow, OpensInFullScreenWithTheRegularPlayer)
{
    PlayerRig rig;
    auto model = PlayerRig::model();
    rig.windows.show(model.get());
    ASSERT_NE(rig.windows.window(), nullptr);
    // Must come before the spin: show has made the window at its normal size, and full screen
    // follows once events run.
    EXPECT_EQ(rig.windows.window()->size(), QSize(PlayerWindow::kWidth, PlayerWindow::kHeight)) << "windowed for a moment";
    ASSERT_TRUE(spinUntil([&] { return rig.fullScreen(); }, 5000));
    const QStringList buttons = spokenButtons(rig.windows.window()->contentItem());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Exit full screen"))) << buttons.join(", ").toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Full screen")));
}

TEST(PlayerWindow, ShowingAnotherModelReplacesTheWindow)
{
    PlayerRig rig;
    auto first = PlayerRig::model();
    auto second = PlayerRig::model();
    rig.windows.show(first.get());
    ASSERT_TRUE(spinUntil([&] { return rig.fullScreen(); }, 5000));
    // A QPointer turns null when its window is deleted, so the test can follow the old window
    // after the owner has let go of it.
    QPointer<QQuickWindow> old = rig.windows.window();
    rig.windows.show(second.get());
    EXPECT_NE(rig.windows.window(), old.data());
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->windowStates().testFlag(Qt::WindowFullScreen)) << "the old one leaves full screen first";
    ASSERT_TRUE(spinUntil([&] { return old.isNull(); }, 5000)) << "and is gone 0.6 s later";
    EXPECT_NE(rig.windows.window(), nullptr);
}

TEST(PlayerWindow, LeavingFullScreenAnyOtherWayClosesIt)
{
    PlayerRig rig;
    auto model = PlayerRig::model();
    rig.windows.show(model.get());
    ASSERT_TRUE(spinUntil([&] { return rig.fullScreen(); }, 5000));
    QPointer<QQuickWindow> window = rig.windows.window();
    window->showNormal(); // as the window manager's own control does
    // Two stages: the owner drops the window, then the object itself is deleted.
    ASSERT_TRUE(spinUntil([&] { return rig.windows.window() == nullptr; }, 5000));
    ASSERT_TRUE(spinUntil([&] { return window.isNull(); }, 5000)) << "closed at once, not left as a small window";
    EXPECT_TRUE(model->observing()) << "closing neither pauses nor stops the model";
}

TEST(PlayerWindow, CloseWithoutAWindowDoesNothingAndAGoneModelTakesItsWindow)
{
    PlayerRig rig;
    rig.windows.close();
    EXPECT_EQ(rig.windows.window(), nullptr);
    auto model = PlayerRig::model();
    rig.windows.show(model.get());
    QPointer<QQuickWindow> window = rig.windows.window();
    ASSERT_TRUE(window);
    model.reset();
    // No events run between the reset and these checks, so the window has to go during the model's
    // destruction. A delayed deletion, as when a window is replaced, would fail here.
    EXPECT_EQ(rig.windows.window(), nullptr);
    EXPECT_TRUE(window.isNull()) << "gone with the model, before its state is";
}

TEST(PlayerWindow, EveryViewSharesTheOneWindowAndTheOneCaptionsSetting)
{
    PlayerRig rig;
    QQmlComponent component(&rig.engine);
    component.setData("import QtQuick\nimport Mivo.Recordings\nQtObject { property var windows: PlayerWindow; property var settings: PlayerSettings }",
                      QUrl(QStringLiteral("qrc:/test/Singletons.qml")));
    // create() leaves ownership with the caller. Declared last, the object is destroyed before the
    // component and the engine.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("windows").value<QObject*>(), PlayerWindow::shared());
    EXPECT_EQ(object->property("settings").value<QObject*>(), PlayerSettings::shared());
}

// The keys of the Recording tab work in full screen too: Space plays and pauses, Right and Left skip 10 s.
TEST(PlayerWindow, SpaceAndTheArrowsDriveThePlayerInFullScreen)
{
    PlayerRig rig;
    auto model = PlayerRig::model();
    rig.windows.show(model.get());
    ASSERT_TRUE(spinUntil([&] { return rig.fullScreen(); }, 5000));
    QQuickWindow* window = rig.windows.window();
    // Activation is granted by the window system later, and the keys are sent after it has
    // arrived.
    window->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return window->isActive(); }, 5000));
    EXPECT_FALSE(model->isPlaying());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(spinUntil([&] { return model->isPlaying(); }, 5000)) << "Space plays";
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(spinUntil([&] { return !model->isPlaying(); }, 5000)) << "Space pauses";
    // Read after the pause has taken effect. The half second of slack allows for a skip that does
    // not land exactly: Right must reach at least at + 9.5, and Left must come back to at + 0.5 or
    // less.
    const double at = model->currentTime();
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(spinUntil([&] { return model->currentTime() >= at + 9.5; }, 5000)) << "Right skips ahead";
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(spinUntil([&] { return model->currentTime() <= at + 0.5; }, 5000)) << "Left skips back";
}
