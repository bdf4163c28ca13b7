// The island's window over the panel double, offscreen: its frame at the top centre of the screen, the live area
// given as the input shape as the island grows and shrinks, one poll and one grab however often it is shown, the
// grab only while expanded, Escape and the arrows through the grab, the opaque form without a compositor (logged
// once) with its visible shape, and hiding that stops the poll and the grab.
#include "doubles/FakePanelWindowing.h"
#include "island/IslandState.h"
#include "island/IslandWindow.h"
#include "services/AppSettings.h"
#include "support/LogCapture.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace {

// Drives an island state and its window together on virtual time, with a fake windowing platform
// that records what the window asks for. Arming a meeting makes the state request a show,
// disarming a hide; the lambdas pass these on, and the window reads the state back for its shape
// and its keys. The pointer is a plain member read through a callback, so a test moves the mouse
// by assigning it. The state is built first because the window takes a raw pointer to it. Whatever
// is put off to the next turn needs an advance of the clock.
struct WindowHarness {
    explicit WindowHarness(AppSettings* settings = nullptr)
    {
        IslandState::Inputs in;
        in.settings = settings;
        in.pointer = [this] { return pointer; };
        // The state exists before the window does, so this has to answer false while the window
        // pointer is still null.
        in.windowUp = [this] { return window && window->visible(); };
        island = std::make_unique<IslandState>(std::move(in));
        QObject::connect(island.get(), &IslandState::showRequested, [this] { window->show(); });
        QObject::connect(island.get(), &IslandState::hideRequested, [this] { window->hide(); });
        window = std::make_unique<IslandWindow>(IslandWindow::Options{.island = island.get(), .platform = &platform});
        meeting = std::make_unique<Meeting>(QStringLiteral("event:1"), QString(), QStringLiteral("Design Review"),
                                            MeetingSource::calendar);
        meeting->setScript(QStringLiteral("One\n\nTwo\n\nThree"));
    }
    // The live rectangle is in the panel's own coordinates and the pointer is in the screen's,
    // hence toGlobal. It follows the island's present size, so the point has to be asked for again
    // after a fold or an unfold.
    [[nodiscard]] QPointF overIsland() const { return island->notch().toGlobal(island->liveRect()).center(); }

    // Members go from the bottom up: the window before the island and the platform it points to,
    // and the virtual time last.
    ScopedVirtualTime time;
    FakePanelWindowing platform;
    std::optional<QPointF> pointer = QPointF(5, 800);
    std::unique_ptr<IslandState> island;
    std::unique_ptr<IslandWindow> window;
    std::unique_ptr<Meeting> meeting;
};

} // namespace

TEST(IslandWindow, ShowsAtTheTopCentreWithItsLiveAreaAsTheInputShapeAndOnePollAndGrab)
{
    WindowHarness h;
    h.island->arm(h.meeting.get(), false); // a call's arming of a scripted meeting: it opens on the next turn
    ASSERT_TRUE(h.window->window());
    EXPECT_TRUE(h.window->visible());
    const NotchGeometry& notch = h.island->notch();
    EXPECT_EQ(QRectF(h.window->window()->geometry()), notch.panelFrame().toAlignedRect());
    EXPECT_EQ(h.window->window()->flags() & Qt::WindowDoesNotAcceptFocus, Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(h.platform.prepared.size(), 1u);
    ASSERT_FALSE(h.platform.inputRects.empty());
    // In panel coordinates the middle is 200 + 208 / 2 = 304. The expanded rectangle further down
    // has the same one, 10 + 588 / 2 = 304, so the island grows evenly to both sides.
    EXPECT_EQ(h.platform.inputRects.back(), QRect(200, 0, 208, 28)) << "the collapsed body plus 28, centred";
    EXPECT_TRUE(h.window->polling());
    EXPECT_EQ(h.platform.grabs, 0) << "no grab while collapsed";

    // Advancing by zero runs what is already due without moving time, which is enough for the
    // deferred opening.
    h.time.clock.advance(0);
    ASSERT_TRUE(h.island->expanded());
    EXPECT_EQ(h.platform.inputRects.back(), QRect(10, 0, 588, 200));
    EXPECT_EQ(h.platform.grabs, 1);
    h.window->show();
    h.island->showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0);
    EXPECT_EQ(h.platform.grabs, 1) << "a second show takes no second grab";
    // Arming made the first, the direct show the second and the notice the third, since a notice
    // requests a show too.
    EXPECT_EQ(h.platform.prepared.size(), 3u) << "every show puts it on every workspace again";

    // One poll: the pointer is looked at every 0.25 s, not twice as often after two shows.
    int checks = 0;
    QObject::connect(h.island.get(), &IslandState::islandChanged, [&] { ++checks; });
    h.pointer = h.overIsland();
    h.time.clock.advance(250);
    EXPECT_TRUE(h.island->pointerInside());
    // Kept to prove that the look which finds the pointer gone also signals a change.
    const int afterOne = checks;
    h.pointer = QPointF(5, 800);
    h.time.clock.advance(249);
    EXPECT_TRUE(h.island->pointerInside()) << "not looked at again before its time";
    h.time.clock.advance(1);
    EXPECT_FALSE(h.island->pointerInside());
    EXPECT_GT(checks, afterOne);
}

TEST(IslandWindow, EscapeAndTheArrowsReachTheIslandOnlyThroughItsGrabWhileExpanded)
{
    WindowHarness h;
    h.island->arm(h.meeting.get(), true);
    h.time.clock.advance(0);
    ASSERT_TRUE(h.platform.keysGrabbed());
    // The pointer is moved and the key pressed with no clock advance between them, so the key
    // handler has to ask for the pointer at the press; the last poll's answer would be out of
    // date.
    h.pointer = h.overIsland();
    EXPECT_TRUE(h.platform.press(PanelWindowing::Key::down));
    EXPECT_EQ(h.island->scrollLine(), 1);
    h.pointer = QPointF(5, 800);
    EXPECT_FALSE(h.platform.press(PanelWindowing::Key::up)) << "away from the island the key goes on";
    EXPECT_FALSE(h.platform.press(PanelWindowing::Key::escape));
    h.pointer = h.overIsland();
    EXPECT_TRUE(h.platform.press(PanelWindowing::Key::escape));
    EXPECT_FALSE(h.island->expanded());
    EXPECT_FALSE(h.platform.keysGrabbed()) << "folded: the grab goes";
    EXPECT_EQ(h.platform.releases, 1);
    EXPECT_FALSE(h.platform.press(PanelWindowing::Key::escape)) << "nothing reaches the island now";
}

TEST(IslandWindow, HidingStopsThePollAndTheGrabAndAShowBringsThemBack)
{
    WindowHarness h;
    h.island->arm(h.meeting.get(), true);
    h.time.clock.advance(0);
    // Disarming reaches the window through the hide request. No time passes before the checks, so
    // the poll and the grab have to stop within this call.
    h.island->disarm(QStringLiteral("call ended"));
    EXPECT_FALSE(h.window->visible());
    EXPECT_FALSE(h.window->polling());
    EXPECT_FALSE(h.platform.keysGrabbed());
    h.island->arm(h.meeting.get(), true);
    h.time.clock.advance(0);
    EXPECT_TRUE(h.window->polling());
    EXPECT_TRUE(h.platform.keysGrabbed());
}

TEST(IslandWindow, WithoutACompositorItIsOpaqueOnTheBarColourAndOnlyItsLiveAreaExists)
{
    // Declared before the harness, so it already listens while the window is made and first shown.
    LogCapture log;
    WindowHarness h;
    h.platform.setCompositing(false);
    h.island->arm(h.meeting.get(), true);
    ASSERT_TRUE(h.window->window());
    EXPECT_EQ(h.window->window()->color(), QColor::fromRgba(IslandWindow::barColor));
    ASSERT_FALSE(h.platform.visibleRects.empty());
    EXPECT_EQ(h.platform.visibleRects.back(), QRect(200, 0, 208, 28));
    h.time.clock.advance(0);
    EXPECT_EQ(h.platform.visibleRects.back(), QRect(10, 0, 588, 200)) << "it grows at once";
    h.island->close();
    EXPECT_EQ(h.platform.visibleRects.back(), QRect(10, 0, 588, 200)) << "and shrinks once the fold is drawn";
    // The visible shape cuts off whatever lies outside it, so shrinking it at the close would clip
    // the fold while it is drawn. The small rectangle is due by 450 ms.
    h.time.clock.advance(450);
    EXPECT_EQ(h.platform.visibleRects.back(), QRect(200, 0, 208, 28));
    h.window->hide();
    h.window->show();
    EXPECT_EQ(log.messages().filter(QStringLiteral("no compositing manager runs")).size(), 1) << "said once";

    // A compositor that comes up makes it transparent with no visible shape.
    h.platform.setCompositing(true);
    // No show comes between, so the change of compositing has to reach the window that is already
    // up.
    EXPECT_EQ(h.window->window()->color(), QColor(Qt::transparent));
    EXPECT_EQ(h.platform.visibleRects.back(), std::nullopt);
}

TEST(IslandWindow, EachShowTakesTheIslandsAlphaFromTheSettings)
{
    // The state is given this object by raw pointer, so it is declared before the harness and
    // outlives it.
    AppSettings settings{{}};
    settings.edit([](Settings& s) { s.islandOpacity = 0.7; });
    WindowHarness h(&settings);
    h.island->arm(h.meeting.get(), true);
    ASSERT_TRUE(h.window->window());
    EXPECT_NEAR(h.window->window()->opacity(), 0.7, 0.01);
    settings.edit([](Settings& s) { s.islandOpacity = 0.45; });
    h.window->hide();
    h.window->show();
    EXPECT_NEAR(h.window->window()->opacity(), 0.45, 0.01);
}
