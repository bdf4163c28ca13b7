// Pictures of rendered strokes: the empty board, the pen, the marker on white and over ink, dots, the morph, the
// laser trail and the selection frame; and the smoothing rule's path.
#include "whiteboard/StrokeCanvas.h"

#include <QPainter>
#include <gtest/gtest.h>

using Stroke = WhiteboardState::Stroke;

namespace {
// A fixed instant: tests set `now` relative to it, so ages are exact and no real clock is
// involved.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);

Stroke stroke(QList<QPointF> points, QColor color, double width, bool marker = false, bool snapped = false)
{
    return {QUuid::createUuid(), std::move(points), color, width, marker, snapped};
}

// The canvas drawn alone over a transparent 200 × 200 picture at one pixel a point.
QImage drawn(const StrokeCanvas& canvas)
{
    // Starting from full transparency, whatever alpha a test reads was put there by the canvas.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw(painter);
    // Ends painting before the image is handed back, so no painter is still active on it.
    painter.end();
    return image;
}

// Blank means fully transparent, so even opaque white counts as drawn.
bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0)
                return false;
    return true;
}
} // namespace

TEST(StrokeCanvas, EmptyBoardExportsOpaqueWhiteAtTwice)
{
    WhiteboardState board;
    // Decoding the PNG bytes checks the encoded export itself; 300 × 200 points come out as 600 ×
    // 400 pixels.
    const QImage image = QImage::fromData(board.png({300, 200}), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(600, 400));
    for (const QPoint p : {QPoint(0, 0), QPoint(299, 199), QPoint(599, 399)})
        EXPECT_EQ(image.pixel(p), qRgba(255, 255, 255, 255)) << p.x() << "," << p.y();
    EXPECT_TRUE(blank(drawn(StrokeCanvas{}))) << "an empty board draws nothing";
}

TEST(StrokeCanvas, MarkerShowsItsColourAtThirtyTwoPercentAndDarkensInk)
{
    const QColor red = WhiteboardState::palette()[2].color;
    const QColor blue = WhiteboardState::palette()[1].color;
    StrokeCanvas canvas;
    canvas.strokes = {stroke({{20, 100}, {180, 100}}, blue, 6),                    // ink, horizontal
                      stroke({{100, 20}, {100, 180}}, red, 24, /*marker*/ true)}; // marker, vertical
    const QImage image = canvas.picture({200, 200});
    // The channel left when 32% of the marker colour lies over white: a channel of 0 gives about
    // 173, and 255 stays 255.
    const auto channel = [](double c) { return 255 - 0.32 * (255 - c); };
    const QColor onWhite = image.pixelColor(200, 80); // (100, 40) in points: marker over white
    EXPECT_NEAR(onWhite.red(), channel(red.red()), 2);
    EXPECT_NEAR(onWhite.green(), channel(red.green()), 2);
    EXPECT_NEAR(onWhite.blue(), channel(red.blue()), 2);
    const QColor ink = image.pixelColor(80, 200);  // (40, 100): ink alone
    const QColor over = image.pixelColor(200, 200); // (100, 100): marker over ink
    EXPECT_EQ(ink.rgb(), blue.rgb());
    // No channel may rise and the sum must fall. A plain 32% blend would pull each channel towards
    // the marker's, lifting those where the marker is brighter than the ink.
    EXPECT_LT(over.red() + over.green() + over.blue(), ink.red() + ink.green() + ink.blue());
    EXPECT_LE(over.red(), ink.red());
    EXPECT_LE(over.green(), ink.green());
    EXPECT_LE(over.blue(), ink.blue());
}

TEST(StrokeCanvas, SmoothingRuleAndDots)
{
    EXPECT_TRUE(StrokeCanvas::path({}).isEmpty());
    const QPainterPath three = StrokeCanvas::path({{0, 0}, {10, 0}, {10, 10}});
    // Move, one quadratic curve (as a cubic: three elements) to the midpoint of p1 and p2, a line to p2.
    ASSERT_EQ(three.elementCount(), 5);
    // Elements 1 and 2 are the curve's control points, so element 3 is where the curve ends.
    EXPECT_EQ(QPointF(three.elementAt(3)), QPointF(10, 5));
    EXPECT_EQ(QPointF(three.elementAt(4)), QPointF(10, 10));
    EXPECT_EQ(StrokeCanvas::polyline({{1, 1}}).elementCount(), 1) << "a single point only moves";

    // A one-point stroke of width 10 is a round dot about 11 across.
    StrokeCanvas canvas;
    canvas.strokes = {stroke({{100, 100}}, Qt::black, 10)};
    const QImage dot = drawn(canvas);
    EXPECT_EQ(qAlpha(dot.pixel(100, 100)), 255);
    EXPECT_GT(qAlpha(dot.pixel(104, 100)), 200);
    EXPECT_EQ(qAlpha(dot.pixel(107, 100)), 0);
    // This pixel's centre is 4.5 off on both axes, about 6.4 from the middle: outside a circle of
    // radius 5.5 but inside a square of that half-width.
    EXPECT_EQ(qAlpha(dot.pixel(104, 104)), 0) << "round, not square";
}

TEST(StrokeCanvas, MorphSlidesFromTheHandToTheShape)
{
    StrokeCanvas canvas;
    // The live stroke already holds the final shape at y = 150, while the morph starts from the
    // hand's line at y = 50. At `t0` just the hand's line may show, and after 220 ms just the
    // shape.
    canvas.live = stroke({{20, 150}, {180, 150}}, Qt::black, 4, false, true);
    canvas.morph = WhiteboardState::Morph{{{20, 50}, {180, 50}}, {{20, 150}, {180, 150}}, t0};
    canvas.now = t0;
    const QImage start = drawn(canvas);
    EXPECT_GT(qAlpha(start.pixel(100, 50)), 200);
    EXPECT_EQ(qAlpha(start.pixel(100, 150)), 0);
    canvas.now = t0.addMSecs(220);
    const QImage end = drawn(canvas);
    EXPECT_EQ(qAlpha(end.pixel(100, 50)), 0);
    EXPECT_GT(qAlpha(end.pixel(100, 150)), 200);
}

TEST(StrokeCanvas, LaserTrailFadesWithAge)
{
    StrokeCanvas canvas;
    canvas.laser = {{{100, 100}, t0}};
    canvas.now = t0;
    EXPECT_GT(qAlpha(drawn(canvas).pixel(100, 100)), 200) << "one point: the head dot";
    // Both points have the same time, so the whole segment is one age. The pixel read at 450 ms is
    // midway along it, far from the head dot at x = 180.
    canvas.laser = {{{20, 20}, t0}, {{180, 20}, t0}};
    canvas.now = t0.addMSecs(900);
    EXPECT_TRUE(blank(drawn(canvas))) << "0.9 s old: no segments and a transparent dot";
    canvas.now = t0.addMSecs(450);
    EXPECT_GT(qAlpha(drawn(canvas).pixel(100, 20)), 50);
}

TEST(StrokeCanvas, SelectionFrameLiesUnderTheStrokes)
{
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    const QUuid id = QUuid::createUuid();
    StrokeCanvas canvas;
    canvas.images = {{id, picture, QRectF(50, 50, 100, 100)}};
    canvas.selected = id;
    const QImage framed = drawn(canvas);
    // The frame spans x = 49.25 to 50.75 and so covers three quarters of this pixel, an alpha of
    // about 191. Colour is read back from premultiplied values, hence the tolerance of 3.
    const QColor frame = framed.pixelColor(49, 100); // the outer half of the 1.5-point frame on x = 50
    EXPECT_GT(frame.alpha(), 150);
    EXPECT_NEAR(frame.red(), 0x4B, 3) << "the frame in the accent";
    EXPECT_NEAR(frame.blue(), 0xF3, 3);
    EXPECT_EQ(framed.pixelColor(52, 52).rgb(), qRgb(255, 255, 255)) << "a white handle";
    // A width of 6 spans x = 47 to 53, covering the pixel at 49 completely, so pure black means
    // nothing of the frame lies on top.
    canvas.strokes = {stroke({{50, 20}, {50, 180}}, Qt::black, 6)};
    EXPECT_EQ(drawn(canvas).pixelColor(49, 100).rgb(), qRgb(0, 0, 0)) << "strokes cover the frame";
    canvas.selected = QUuid::createUuid();
    // This pixel is on the top edge, away from the black stroke, so the white picture shows where
    // a frame would run.
    EXPECT_EQ(drawn(canvas).pixelColor(100, 50).rgb(), qRgb(255, 255, 255)) << "an unknown id draws no frame";
}
