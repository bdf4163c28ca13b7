#include "base/TimeSource.h"
#include "core/AppMenu.h"
#include "services/StatusLine.h"
#include "doubles/FixtureAppModel.h"
#include "support/QuickPointer.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"
#include "window/BackSwipe.h"
#include "window/MenuBarController.h"
#include "window/ToastState.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

TEST(ToastState, APlainSuccessHidesAfterFourSecondsALinkAfterTwelveAndErrorsAndUndoOffersStay)
{
    ScopedVirtualTime time;
    StatusLine line;
    ToastState toast;
    toast.setStatusLine(&line);
    EXPECT_FALSE(toast.showing());

    line.setStatus(StatusMessage::ok(QStringLiteral("Saved")));
    EXPECT_TRUE(toast.showing());
    time.clock.advance(3999);
    EXPECT_TRUE(toast.showing());
    time.clock.advance(1);
    EXPECT_FALSE(toast.showing());

    line.setStatus(StatusMessage::ok(QStringLiteral("What's new")));
    line.setStatusLink(StatusLink{QStringLiteral("Read"), QUrl(QStringLiteral("https://example.com")), QStringLiteral("What's new")});
    time.clock.advance(11'999);
    EXPECT_TRUE(toast.showing());
    EXPECT_TRUE(toast.hasAction());
    time.clock.advance(1);
    EXPECT_FALSE(toast.showing());

    line.setStatus(StatusMessage::error(QStringLiteral("No internet connection")));
    time.clock.advance(7000);
    EXPECT_TRUE(toast.showing());
    EXPECT_TRUE(toast.isError());

    line.offerUndo(QStringLiteral("Removed"), [] {}, [] {});
    time.clock.advance(7000);
    EXPECT_TRUE(toast.showing());
    EXPECT_TRUE(toast.hasUndo());
}

TEST(ToastState, TheSameSuccessPostedAgainLaterShowsAgain)
{
    ScopedVirtualTime time;
    StatusLine line;
    ToastState toast;
    toast.setStatusLine(&line);
    line.setStatus(StatusMessage::ok(QStringLiteral("Link copied")));
    time.clock.advance(4000);
    EXPECT_FALSE(toast.showing());
    time.clock.advance(60'000); // the line has gone back to "Ready"
    line.setStatus(StatusMessage::ok(QStringLiteral("Link copied")));
    EXPECT_TRUE(toast.showing());
    // Posted again after the toast hid but while the line still reads the same text: a new showing too.
    time.clock.advance(4000);
    EXPECT_FALSE(toast.showing());
    line.setStatus(StatusMessage::ok(QStringLiteral("Link copied")));
    EXPECT_TRUE(toast.showing());
}

// The toast floats over the page: its Undo is pressed where a row of the page lies underneath (a recording in the
// Recordings list, a row of a list that takes taps). The press belongs to the toast alone, so the row under it is
// not clicked as well, and a press on the capsule beside the offer does not reach the page either.
TEST(StatusToast, PressingUndoDoesNotAlsoClickWhatLiesUnderTheToast)
{
    ASSERT_TRUE(softwareScene);
    const struct {
        const char* row;
        const char* underneath;
    } cases[] = {
        {"a mouse area", "MouseArea { anchors.fill: parent; onClicked: parent.presses++ }"},
        {"a tap handler", "Item { anchors.fill: parent; TapHandler { onTapped: parent.parent.presses++ } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QString page = QStringLiteral(R"(
import QtQuick
import Mivo.Window
Item {
    width: 400; height: 200
    property alias toast: state
    property int presses: 0
    ToastState { id: state }
    %1
    StatusToast { objectName: "toast"; toast: state; anchors.centerIn: parent }
}
)").arg(QLatin1String(c.underneath));
        ScopedVirtualTime time;
        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(page.toUtf8(), QUrl::fromLocalFile(QStringLiteral("/nonexistent/ToastOverRows.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        QQuickWindow view;
        view.resize(400, 200);
        qobject_cast<QQuickItem*>(root.get())->setParentItem(view.contentItem());
        view.show();

        StatusLine line;
        root->property("toast").value<ToastState*>()->setStatusLine(&line);
        int undone = 0;
        line.offerUndo(QStringLiteral("2 items deleted"), [] {}, [&] { ++undone; });
        auto* toast = QuickPointer::find<QQuickItem>(view.contentItem(), QLatin1String("toast"));
        ASSERT_NE(toast, nullptr);
        ASSERT_TRUE(spinUntil([&] { return toast->isVisible() && toast->opacity() == 1; }));
        const std::vector<QQuickItem*> offers = QuickPointer::itemsWith(view, "text", QStringLiteral("Undo"));
        ASSERT_EQ(offers.size(), 1u);

        QuickPointer::click(view, QuickPointer::centre(toast) - QPointF(toast->width() / 2 - 8, 0));
        EXPECT_EQ(undone, 0) << "a press on the capsule's edge is not the offer";
        QuickPointer::click(view, QuickPointer::centre(offers.front()));
        EXPECT_EQ(undone, 1);
        EXPECT_EQ(root->property("presses").toInt(), 0) << "the row under the toast took the press as well";
    }
}

TEST(BackSwipe, AHorizontalGestureGoesBackOnceAndOnlyWhenEnabled)
{
    BackSwipe swipe;
    int backs = 0;
    QObject::connect(&swipe, &BackSwipe::back, [&] { ++backs; });
    using P = BackSwipe::Phase;
    auto step = [](P phase, double dx, double dy = 0, bool pixels = true) { return BackSwipe::Step{phase, pixels, dx, dy, false}; };

    // Disabled: nothing runs, and the end of the gesture still clears the sum.
    swipe.handle(step(P::began, -60));
    swipe.handle(step(P::ended, 0));
    swipe.setEnabled(true);
    swipe.handle(step(P::began, -40));
    EXPECT_EQ(backs, 0);
    swipe.handle(step(P::updated, -35));
    EXPECT_EQ(backs, 1);
    swipe.handle(step(P::updated, -100));
    EXPECT_EQ(backs, 1);
    swipe.handle(step(P::ended, 0));

    // Diagonal steps, momentum and wheels without pixel deltas add nothing.
    swipe.handle(step(P::began, -50, 58));
    swipe.handle(step(P::momentum, -200));
    swipe.handle(step(P::updated, -200, 0, false));
    EXPECT_EQ(backs, 1);
    swipe.handle(step(P::ended, 0));
    // An inverted device counts in its own direction.
    swipe.handle(BackSwipe::Step{P::began, true, 80, 0, true});
    EXPECT_EQ(backs, 2);

    EXPECT_TRUE(swipe.handleSwipe(180));
    EXPECT_FALSE(swipe.handleSwipe(0));
}

// The main window as the launch makes it: its toast shows the model's status line and its swipe goes back only
// while the model can; at quit the model goes first, and the window is left without a script error.
TEST(MainWindow, TheToastAndTheSwipeFollowTheModelWhichMayGoFirst)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto app = std::make_unique<FixtureAppModel>();
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QList<QQmlError> warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& more) { warnings += more; });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Window/MainWindow.qml")));
    std::unique_ptr<QObject> window(component.createWithInitialProperties(
        {{QStringLiteral("appModel"), QVariant::fromValue(&app->model())},
         {QStringLiteral("commands"), QVariant::fromValue<AppMenu*>(nullptr)}}));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* toast = window->findChild<ToastState*>();
    auto* swipe = window->findChild<BackSwipe*>();
    ASSERT_TRUE(toast && swipe);
    EXPECT_EQ(toast->statusLine(), app->model().statusLine());
    EXPECT_FALSE(swipe->enabled()) << "Home with no meeting open has nothing to go back to";
    app->model().navigation().setSection(AppSection::Calendar);
    EXPECT_TRUE(swipe->enabled());

    app.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast->statusLine(), nullptr);
    EXPECT_FALSE(swipe->enabled());
    for (const QQmlError& warning : warnings)
        ADD_FAILURE() << warning.toString().toStdString();
}

TEST(MenuBarController, ThePanelHangsUnderTheItemInsideTheScreenAndNoTallerThanIt)
{
    const QRect screen(0, 0, 1920, 1080);
    // Centred under an item in the middle of a top bar.
    EXPECT_EQ(MenuBarController::place(QRect(900, 0, 40, 24), screen, 520), QRect(740, 30, 360, 520));
    // Far right and far left: 8 points inside the edges.
    EXPECT_EQ(MenuBarController::place(QRect(1900, 0, 20, 24), screen, 520).right() + 1, 1920 - 8);
    EXPECT_EQ(MenuBarController::place(QRect(0, 0, 20, 24), screen, 520).left(), 8);
    // A bottom panel: above the item.
    EXPECT_EQ(MenuBarController::place(QRect(900, 1050, 40, 30), screen, 400).bottom() + 1, 1050 - 6);
    // A short screen caps the height.
    EXPECT_EQ(MenuBarController::place(QRect(100, 0, 20, 24), QRect(0, 0, 800, 500), 520).height(), 488);
}
