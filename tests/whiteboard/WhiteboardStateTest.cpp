// The board model on a virtual clock: pen and marker strokes, tools, colours and thicknesses, the 60-step history,
// clearing, the two surfaces, the hold-to-snap with its morph, the eraser's reach, pictures (fit, selection, move
// and resize) and the laser trail.
#include "support/LogCapture.h"
#include "whiteboard/WhiteboardState.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using Tool = WhiteboardState::Tool;

namespace {
// Goes through the same begin, extend, end sequence as a pointer would, so the strokes pass
// through the board's own rules. It needs at least one point; a single one makes a press and a
// release without a move.
void drawStroke(WhiteboardState& board, const QList<QPointF>& points)
{
    board.begin(points.front());
    for (qsizetype i = 1; i < points.size(); ++i)
        board.extend(points[i]);
    board.end();
}

// Gives samples + 1 evenly spaced points, both ends included: the default 20 over a length of 200
// puts one every 10 points. `samples` must be above zero because it divides.
void line(WhiteboardState& board, QPointF a, QPointF b, int samples = 20)
{
    QList<QPointF> p;
    for (int i = 0; i <= samples; ++i)
        p.push_back(a + (b - a) * (double(i) / samples));
    drawStroke(board, p);
}

double boardDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QImage boardPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    return image;
}
} // namespace

TEST(WhiteboardState, ClickIsAOnePointStrokeAndOneUndoStep)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    board.begin({50, 50});
    EXPECT_FALSE(board.isEmpty()) << "the stroke being drawn counts";
    // A release often reports the press position again. That repeated point is not added, which is
    // why the stroke keeps a single point.
    board.extend({50, 50});
    board.end();
    ASSERT_EQ(board.strokes().size(), 1);
    EXPECT_EQ(board.strokes()[0].points.size(), 1);
    EXPECT_EQ(board.history().size(), 1);
    board.undo();
    EXPECT_TRUE(board.isEmpty());
}

TEST(WhiteboardState, UndoRedoAndANewStrokeEmptiesRedo)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    for (int i = 0; i < 3; ++i)
        line(board, {10, 10.0 + 30 * i}, {200, 10.0 + 30 * i});
    // The id is remembered to show that redo restores the same stroke and does not build a new one
    // that looks alike.
    const auto third = board.strokes()[2].id;
    board.undo();
    EXPECT_EQ(board.strokes().size(), 2);
    board.redo();
    ASSERT_EQ(board.strokes().size(), 3);
    EXPECT_EQ(board.strokes()[2].id, third);
    board.undo();
    // Two strokes are left after the undo and this makes three. The undone one is dropped from
    // redo, so the redo below changes nothing and the count stays at three.
    line(board, {10, 200}, {200, 200});
    EXPECT_FALSE(board.canRedo());
    board.redo();
    EXPECT_EQ(board.strokes().size(), 3);
}

TEST(WhiteboardState, HistoryKeepsSixtySteps)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    // One stroke more than the history holds. The oldest step falls out, so sixty undos lead back
    // to the board with the first line on it and not to an empty board.
    for (int i = 0; i < 61; ++i)
        line(board, {10, 2.0 * i}, {300, 2.0 * i}, 4);
    const auto first = board.strokes()[0].id;
    for (int i = 0; i < 60; ++i)
        board.undo();
    ASSERT_EQ(board.strokes().size(), 1);
    EXPECT_EQ(board.strokes()[0].id, first);
    board.undo();
    EXPECT_EQ(board.strokes().size(), 1) << "the 61st undo has nothing to undo";
    EXPECT_EQ(board.redoStack().size(), 60);
}

TEST(WhiteboardState, ColourAndThicknessReturnToThePenFromOtherTools)
{
    struct Case {
        Tool before;
        Tool after;
    };
    // Eraser, laser and select give way to the pen when a colour or thickness is picked; marker
    // and pen stay as they are.
    const Case cases[] = {{Tool::eraser, Tool::pen}, {Tool::laser, Tool::pen}, {Tool::select, Tool::pen},
                          {Tool::marker, Tool::marker}, {Tool::pen, Tool::pen}};
    for (const Case& c : cases) {
        WhiteboardState a;
        a.select(c.before);
        a.selectColor(WhiteboardState::palette()[2].color);
        EXPECT_EQ(a.tool(), c.after) << int(c.before);
        // A fresh board, because picking the colour may already have changed the tool of the first
        // one and would hide what the thickness does.
        WhiteboardState b;
        b.select(c.before);
        b.selectWidth(8);
        EXPECT_EQ(b.tool(), c.after) << int(c.before);
    }
}

TEST(WhiteboardState, MarkerStrokeIsStoredWider)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    board.select(Tool::marker);
    board.selectWidth(8);
    line(board, {0, 0}, {100, 0});
    ASSERT_EQ(board.strokes().size(), 1);
    // The stored width is the chosen one times 3.2: 8 × 3.2 = 25.6. The comparison allows for
    // floating-point rounding.
    EXPECT_DOUBLE_EQ(board.strokes()[0].width, 25.6);
    EXPECT_TRUE(board.strokes()[0].marker);
}

TEST(WhiteboardState, ClearIsOneStepAndNothingOnAnEmptyBoard)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    board.clear();
    EXPECT_FALSE(board.canUndo());
    line(board, {0, 0}, {100, 0});
    // Adding a picture also selects it, so the check after clearing shows that the selection went
    // too. One undo then has to bring back both the stroke and the picture.
    board.addImage(boardPicture(100, 80));
    board.clear();
    EXPECT_TRUE(board.isEmpty());
    EXPECT_FALSE(board.hasSelectedImage());
    board.undo();
    EXPECT_EQ(board.strokes().size(), 1);
    EXPECT_EQ(board.images().size(), 1);
}

TEST(WhiteboardState, SurfacesKeepTheirOwnDrawingButNoHistory)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    line(board, {0, 0}, {100, 0});
    board.addImage(boardPicture(50, 50));
    const auto shown = board.snapshot();
    board.begin({10, 10});
    board.extend({40, 40});
    board.switchSurface();
    EXPECT_TRUE(board.isEmpty()) << "the stroke being drawn at the switch is lost";
    EXPECT_FALSE(board.canUndo());
    // Adding a picture switches to the select tool, and the line that follows has to be drawn with
    // the pen.
    board.select(Tool::pen);
    line(board, {0, 50}, {100, 50});
    board.switchSurface();
    // Whole strokes and pictures are compared with the snapshot, ids included, so this is the same
    // drawing and not an equal-looking copy. Undo and redo are empty after each switch.
    EXPECT_EQ(board.strokes(), shown.strokes);
    EXPECT_EQ(board.images(), shown.images);
    EXPECT_FALSE(board.canUndo());
    EXPECT_FALSE(board.canRedo());
    board.switchSurface();
    EXPECT_EQ(board.strokes().size(), 1) << "the other surface kept its stroke";
}

TEST(WhiteboardState, EraserRemovesWholeStrokesWithinReachAsOneStep)
{
    ScopedVirtualTime time;
    // Reach: half the stored width plus 12; a marker stroke is stored 3.2 times wider.
    struct Case {
        const char* name;
        Tool tool;
        double pointerY;
        bool erased;
    };
    // The default thickness is 4. For the pen that gives 4 / 2 + 12 = 14; for the marker 4 × 3.2 =
    // 12.8 and 12.8 / 2 + 12 = 18.4. The limit itself still erases, a tenth further does not.
    const Case cases[] = {{"pen at 14", Tool::pen, 14, true},
                          {"pen at 14.1", Tool::pen, 14.1, false},
                          {"marker at 18.4", Tool::marker, 18.4, true},
                          {"marker at 18.5", Tool::marker, 18.5, false}};
    for (const Case& c : cases) {
        WhiteboardState board;
        board.select(c.tool);
        // The eraser comes down at x 100, 100 points from either sample, so it can hit only if the
        // distance is measured to the segment between them.
        drawStroke(board, {{0, 0}, {200, 0}}); // two samples: the middle lies between them
        board.select(Tool::eraser);
        board.begin({100, c.pointerY});
        board.end();
        EXPECT_EQ(board.strokes().isEmpty(), c.erased) << c.name;
        // Drawing is one step and erasing a second. A gesture that hits nothing must not add a
        // step, or an undo would appear to do nothing.
        EXPECT_EQ(board.history().size(), c.erased ? 2 : 1) << c.name;
    }

    WhiteboardState board;
    line(board, {0, 100}, {200, 100});
    line(board, {100, 0}, {100, 200});
    line(board, {300, 0}, {300, 200});
    board.select(Tool::eraser);
    // The first two lines cross here. The vertical one was drawn later and goes first; the next
    // sample, one point lower, takes the horizontal one, and the jump to x 300 takes the third.
    board.begin({100, 100});
    EXPECT_EQ(board.strokes().size(), 2) << "one press removes only the stroke on top";
    board.extend({100, 101});
    board.extend({300, 100});
    EXPECT_TRUE(board.strokes().isEmpty());
    board.end();
    board.undo();
    EXPECT_EQ(board.strokes().size(), 3) << "one undo brings the whole gesture back";
    board.redo();
    EXPECT_TRUE(board.isEmpty());
}

TEST(WhiteboardState, HoldingStillSnapsTheStrokeToItsShape)
{
    ScopedVirtualTime time;
    LogCapture log;
    WhiteboardState board;
    // A circle begun at its right, drawn clockwise on the screen (y down), held at the end.
    QList<QPointF> circle;
    // 81 samples on a radius of 80, about 6.3 points apart. Each move is thus long enough to
    // restart the hold, and nothing snaps while the circle is being drawn.
    for (int i = 0; i <= 80; ++i) {
        const double a = 2 * std::numbers::pi * i / 80;
        circle.push_back({300 + 80 * std::cos(a), 200 + 80 * std::sin(a)});
    }
    board.begin(circle.front());
    for (qsizetype i = 1; i < circle.size(); ++i) {
        time.clock.advance(10);
        board.extend(circle[i]);
    }
    // The hold lasts 450 ms from the last move: at 449 the stroke is still as drawn, at 451 it has
    // been replaced.
    time.clock.advance(449);
    EXPECT_FALSE(board.live()->snapped);
    time.clock.advance(2);
    ASSERT_TRUE(board.live()->snapped);
    const QList<QPointF> shape = board.live()->points;
    // A closed shape repeats its first point at the end, so the 65 points include that one twice.
    ASSERT_EQ(shape.size(), 65);
    EXPECT_LT(boardDistance(shape.front(), circle.front()), 10) << "starts near where the hand began";
    EXPECT_LT(boardDistance(shape.back(), shape.front()), 0.001);
    EXPECT_GT(shape[5].y(), shape[0].y()) << "runs the way the hand drew (clockwise: downward from the right)";
    EXPECT_TRUE(log.contains(QStringLiteral("whiteboard: snapped to ellipse")));
    ASSERT_TRUE(board.morph());
    EXPECT_TRUE(board.isAnimating());

    // A snapped stroke takes no more points; ticks end the morph after 0.22 s.
    board.extend({10, 10});
    EXPECT_EQ(board.live()->points, shape);
    // tick is given the time as an argument, so the morph can be tested on both sides of its 220
    // ms without moving the clock.
    board.tick(board.morph()->start.addMSecs(210));
    EXPECT_TRUE(board.morph());
    board.tick(board.morph()->start.addMSecs(230));
    EXPECT_FALSE(board.morph());
    EXPECT_FALSE(board.isAnimating());
    board.end();
    ASSERT_EQ(board.strokes().size(), 1);
    EXPECT_TRUE(board.strokes()[0].snapped);
    board.undo();
    EXPECT_TRUE(board.isEmpty()) << "one undo removes the whole shape";
}

TEST(WhiteboardState, HoldOfADotIsLoggedAndLeftAsDrawn)
{
    ScopedVirtualTime time;
    LogCapture log;
    WhiteboardState board;
    board.begin({40, 60});
    // Longer than the hold, so recognition does run. A single point has no extent and counts as
    // closed; no shape is found and the stroke stays unsnapped.
    time.clock.advance(500);
    EXPECT_FALSE(board.live()->snapped);
    EXPECT_TRUE(log.contains(QStringLiteral("whiteboard: no shape — 1 pts, diag 0, closed=true, corners=(40,60)")));
}

TEST(WhiteboardState, OnlyAMoveOfFourPointsRestartsTheHold)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    board.begin({0, 0});
    // The clock stands still during these moves, so the hold counts from the last one, at x 200.
    // With 300 + 160 = 460 ms it is over, unless something restarts it.
    for (int x = 10; x <= 200; x += 10)
        board.extend({double(x), 0});
    time.clock.advance(300);
    board.extend({203, 0}); // 3 points from the anchor: the running timer stays
    time.clock.advance(160);
    ASSERT_TRUE(board.live()->snapped) << "0.45 s since the last move of 4 points or more";
    EXPECT_EQ(board.live()->points.size(), 65);
    EXPECT_LT(boardDistance(board.live()->points.front(), {0, 0}), 0.001) << "a line keeps the stroke's direction";

    WhiteboardState moved;
    moved.begin({0, 0});
    for (int x = 10; x <= 200; x += 10)
        moved.extend({double(x), 0});
    time.clock.advance(300);
    // Exactly 4 points from x 200, which is enough. The hold starts again at 300 ms, and the 160
    // ms that follow are too few.
    moved.extend({204, 0});
    time.clock.advance(160);
    EXPECT_FALSE(moved.live()->snapped) << "a move of 4 points starts the 0.45 s again";
    moved.end();
    // The hold would have ended within this second. Releasing the stroke has to end the waiting,
    // so the finished stroke is not changed afterwards.
    time.clock.advance(1000);
    EXPECT_FALSE(moved.strokes()[0].snapped) << "released before the hold: no snap";
}

TEST(WhiteboardState, ClosedShapesFollowTheHandsDirectionAndStart)
{
    // A rectangle drawn counter-clockwise on the screen from its bottom-left corner.
    QList<QPointF> hand;
    const QList<QPointF> corners{{0, 100}, {200, 100}, {200, 0}, {0, 0}, {0, 100}};
    // Each side gives 20 samples and leaves out its end corner, which the next side supplies, so
    // no corner occurs twice. The 80 points end at (0, 95), just short of the start.
    for (qsizetype i = 1; i < corners.size(); ++i)
        for (int k = 0; k < 20; ++k)
            hand.push_back(corners[i - 1] + (corners[i] - corners[i - 1]) * (k / 20.0));
    const QList<QPointF> outline{{0, 0}, {100, 0}, {200, 0}, {200, 100}, {100, 100}, {0, 100}, {0, 0}};
    // The outline starts at the top left and runs clockwise. To match the hand it is turned round
    // and begun at the bottom left, and the new first point is repeated at the end so the size
    // stays at seven.
    const QList<QPointF> got = WhiteboardState::aligned(outline, hand);
    ASSERT_EQ(got.size(), outline.size());
    EXPECT_EQ(got.front(), QPointF(0, 100));
    EXPECT_EQ(got.back(), QPointF(0, 100));
    EXPECT_EQ(got[1], QPointF(100, 100)) << "counter-clockwise: along the bottom first";

    // An open shape is reversed only when its far end lies at the hand's start.
    EXPECT_EQ(WhiteboardState::aligned({{0, 0}, {10, 0}}, {{11, 0}, {1, 0}}).front(), QPointF(10, 0));
}

TEST(WhiteboardState, PicturesFitHalfTheCanvasAndAtLeastFortyPoints)
{
    ScopedVirtualTime time;
    struct Case {
        const char* name;
        QSizeF canvas;
        QSize picture;
        QRectF expected;
    };
    // First case: the scale is 500 / 1600 = 0.3125, the height 900 × 0.3125 = 281.25, kept as 281,
    // and the top (700 − 281.25) / 2 = 209.375, kept as 209. The minimum of 40 applies to each
    // side by itself, so 20 by 10 becomes a square.
    const Case cases[] = {
        {"scaled into 500 × 350", {1000, 700}, {1600, 900}, {250, 209, 500, 281}},
        {"small ones grow to 40", {1000, 700}, {20, 10}, {480, 330, 40, 40}},
        {"only the width grows", {1000, 700}, {30, 200}, {480, 250, 40, 200}},
        {"before any layout: 400 × 300 around (400, 300)", {0, 0}, {800, 300}, {200, 225, 400, 150}},
    };
    for (const Case& c : cases) {
        WhiteboardState board;
        board.setCanvasSize(c.canvas);
        board.addImage(boardPicture(c.picture.width(), c.picture.height()));
        ASSERT_EQ(board.images().size(), 1) << c.name;
        EXPECT_EQ(board.images()[0].rect, c.expected) << c.name;
        EXPECT_EQ(board.selectedImage(), board.images()[0].id) << c.name;
        EXPECT_EQ(board.tool(), Tool::select) << c.name;
    }
    WhiteboardState board;
    board.addImage(QImage());
    EXPECT_TRUE(board.isEmpty()) << "a picture without size is ignored";
}

TEST(WhiteboardState, SelectMovesAndResizesKeepingProportions)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    // The point given is the centre of the picture, so 200 by 100 around (100, 50) puts its top
    // left at the origin and keeps the numbers below simple.
    board.addImage(boardPicture(200, 100), QPointF(100, 50)); // (0, 0, 200, 100)
    ASSERT_EQ(board.images()[0].rect, QRectF(0, 0, 200, 100));
    const qsizetype steps = board.history().size();

    // A press and release on the picture selects it and is one step (the release reports one last position).
    board.begin({300, 300});
    EXPECT_FALSE(board.hasSelectedImage());
    board.end();
    board.begin({50, 50});
    board.extend({50, 50});
    board.end();
    EXPECT_TRUE(board.hasSelectedImage());
    EXPECT_EQ(board.history().size(), steps + 1);

    struct Case {
        QPointF to;
        QRectF expected;
    };
    // The top left stays fixed and the larger of the two scales wins: (300, 120) gives 1.5 and
    // 1.2, so 300 by 150. Dragging past the fixed corner turns the picture over to the other side
    // of it. At (10, 10) the result would be 20 by 10, and each side is raised to 40.
    const Case cases[] = {{{300, 120}, {0, 0, 300, 150}}, {{-100, -30}, {-100, -50, 100, 50}}, {{10, 10}, {0, 0, 40, 40}}};
    for (const Case& c : cases) {
        board.begin({205, 105}); // within the bottom-right handle, outside the picture
        board.extend(c.to);
        EXPECT_EQ(board.images()[0].rect, c.expected) << c.to.x() << "," << c.to.y();
        // Returning to the old corner restores 200 by 100 even from the 40 by 40 square, so the
        // proportions come from the start of the drag and not from the last size. It also gives
        // each case the same starting point.
        board.extend({200, 100});
        board.end();
        EXPECT_EQ(board.images()[0].rect, QRectF(0, 0, 200, 100));
    }
    board.begin({100, 50});
    board.extend({130, 70});
    board.end();
    EXPECT_EQ(board.images()[0].rect, QRectF(30, 20, 200, 100));
    board.undo();
    EXPECT_EQ(board.images()[0].rect, QRectF(0, 0, 200, 100)) << "a whole move is one step";

    // The handle of a picture that is not selected cannot be grabbed.
    board.begin({300, 300});
    board.end();
    board.begin({205, 105});
    EXPECT_FALSE(board.hasSelectedImage());
    board.extend({300, 300});
    board.end();
    EXPECT_EQ(board.images()[0].rect, QRectF(0, 0, 200, 100));
}

TEST(WhiteboardState, RemovedPictureComesBackWithoutItsSelection)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    board.addImage(boardPicture(100, 100));
    board.removeSelectedImage();
    EXPECT_TRUE(board.images().isEmpty());
    // Undo restores the drawing but not the selection, so the second removal has no target and
    // must not add a step.
    board.undo();
    EXPECT_EQ(board.images().size(), 1);
    EXPECT_FALSE(board.hasSelectedImage());
    const qsizetype steps = board.history().size();
    board.removeSelectedImage();
    EXPECT_EQ(board.history().size(), steps) << "nothing selected: nothing removed";
}

TEST(WhiteboardState, LaserTrailFadesAndLeavesNoTrace)
{
    ScopedVirtualTime time;
    WhiteboardState board;
    line(board, {0, 0}, {100, 0});
    board.addImage(boardPicture(50, 50), QPointF(300, 300));
    board.select(Tool::laser);
    board.begin({10, 10});
    EXPECT_FALSE(board.hasSelectedImage()) << "the laser clears the selection";
    board.end();
    EXPECT_EQ(board.laser().size(), 1);
    EXPECT_TRUE(board.isAnimating());
    time.clock.advance(500);
    board.begin({20, 20});
    board.extend({30, 30});
    board.end();
    EXPECT_EQ(board.laser().size(), 3) << "a drag within 0.9 s joins the old trail";
    // The last step in the history is the added picture. Laser points are not recorded there, so
    // undo takes the picture and leaves the trail alone.
    board.undo();
    EXPECT_EQ(board.images().size(), 0) << "undo undoes the last drawing step, not the trail";
    EXPECT_EQ(board.laser().size(), 3);
    // Points fade one by one by their own age. At 901 ms the first is past 900 ms and goes; the
    // other two, made at 500, are 401 ms old and stay until the next tick at 1401.
    time.clock.advance(401);
    board.tick(time.clock.now());
    EXPECT_EQ(board.laser().size(), 2);
    time.clock.advance(500);
    board.tick(time.clock.now());
    EXPECT_TRUE(board.laser().isEmpty());
    EXPECT_FALSE(board.isAnimating());
    EXPECT_EQ(board.strokes().size(), 1);
}
