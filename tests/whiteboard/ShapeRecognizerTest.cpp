// What the recogniser makes of hand-drawn strokes (lines, arrows, rectangles, triangles, ellipses and the shapes
// it refuses), and its re-sampling of shapes into evenly spaced points.
#include "whiteboard/ShapeRecognizer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using ShapeRecognizer::Points;
using ShapeRecognizer::Shape;

namespace {
// Samples every `step` points along the polyline through `corners`, as a pointer drag would report them.
Points drag(const Points& corners, double step = 3)
{
    // `corners` needs at least one point, as front() is undefined on an empty list. Later segments
    // add only their own steps, so a shared corner is not doubled.
    Points out{corners.front()};
    for (qsizetype i = 1; i < corners.size(); ++i) {
        const QPointF a = corners[i - 1];
        const QPointF b = corners[i];
        const double l = std::hypot(b.x() - a.x(), b.y() - a.y());
        // Rounding down keeps the spacing at `step` or slightly more: a side of 200 gives 66 steps
        // of about 3.03. The minimum of 1 keeps the end point of a segment shorter than `step`.
        const int n = std::max(1, int(l / step));
        for (int k = 1; k <= n; ++k)
            out.push_back(a + (b - a) * (double(k) / n));
    }
    return out;
}

// Both ends are sampled, so 90 samples give 91 points 4° apart and the last falls back on the
// first. With y growing downwards, the default start is the top and the angle runs clockwise.
Points ellipseDrag(QPointF centre, double rx, double ry, int samples = 90, double startAngle = -std::numbers::pi / 2)
{
    Points out;
    for (int i = 0; i <= samples; ++i) {
        const double a = startAngle + 2 * std::numbers::pi * i / samples;
        out.push_back({centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a)});
    }
    return out;
}

// Rotates each offset from `about`, keeping the point order; a positive angle turns clockwise on
// screen because y grows downwards.
Points turned(const Points& p, QPointF about, double degrees)
{
    const double t = degrees * std::numbers::pi / 180;
    Points out;
    for (const QPointF& q : p) {
        const QPointF v = q - about;
        out.push_back({about.x() + v.x() * std::cos(t) - v.y() * std::sin(t), about.y() + v.x() * std::sin(t) + v.y() * std::cos(t)});
    }
    return out;
}

double dist(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
} // namespace

TEST(ShapeRecognizer, RefusesWhatIsTooSmallOrNoShape)
{
    struct Case {
        const char* name;
        Points stroke;
    };
    // Other measures are kept ordinary beside the named one: the five samples run straight for
    // 160, the diagonal of 20 still has 21 points, and both head angles (in radians) use a barb of
    // 50 on a shaft of 200. The long barb measures about 136 against a half shaft of 100.
    const Case cases[] = {
        {"five samples", {{0, 0}, {40, 0}, {80, 0}, {120, 0}, {160, 0}}},
        {"a diagonal of 20", drag({{0, 0}, {12, 16}}, 1)},
        {"an L", drag({{0, 0}, {0, 200}, {200, 200}})},
        {"a barb longer than half the shaft", drag({{0, 0}, {200, 0}, {120, 110}})},
        {"a head angle of 10 degrees", drag({{0, 0}, {200, 0}, {200 - 50 * std::cos(0.1745), 50 * std::sin(0.1745)}})},
        {"a head angle of 85 degrees", drag({{0, 0}, {200, 0}, {200 - 50 * std::cos(1.4835), 50 * std::sin(1.4835)}})},
        {"a closed triangle with a short side", drag({{0, 0}, {200, 0}, {200, 30}, {0, 0}})},
        {"a closed pentagon", [] {
             Points p;
             // Six vertices for five corners: at i = 5 the angle has gone full circle, which
             // closes the stroke.
             for (int i = 0; i <= 5; ++i) {
                 const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / 5;
                 p.push_back({100 + 100 * std::cos(a), 100 + 100 * std::sin(a)});
             }
             return drag(p);
         }()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ShapeRecognizer::recognize(c.stroke).has_value()) << c.name;
}

TEST(ShapeRecognizer, StraightDragIsALineFromItsFirstToItsLastPoint)
{
    const Points stroke = drag({{10, 20}, {250, 90}});
    const auto shape = ShapeRecognizer::recognize(stroke);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, Shape::Kind::line);
    EXPECT_EQ(shape->from, stroke.front());
    EXPECT_LT(dist(shape->to, stroke.back()), 0.001);
}

TEST(ShapeRecognizer, ShaftWithOneBarbIsAnArrowDrawnWithTwoBarbs)
{
    const QPointF tip(200, 0);
    // The barb runs back from the tip at 45°, between the refused 10° and 85°, and its 40 is well
    // under half the shaft.
    const QPointF barbEnd = tip + 40 * QPointF(-std::cos(std::numbers::pi / 4), std::sin(std::numbers::pi / 4));
    const auto shape = ShapeRecognizer::recognize(drag({{0, 0}, tip, barbEnd}));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, Shape::Kind::arrow);
    EXPECT_LT(dist(shape->from, {0, 0}), 0.001);
    EXPECT_LT(dist(shape->to, tip), 0.001);

    // Shaft, one barb out and back, the other barb: the barb tips lie 0.22 × 200 = 44 → 40 from the tip.
    const Points drawn = ShapeRecognizer::points(*shape, 64);
    ASSERT_EQ(drawn.size(), 65);
    double farthestBarb = 0;
    // The limit at x = 159 shuts out the far part of the shaft, whose start lies 200 from the tip
    // and would win the maximum.
    for (const QPointF& p : drawn)
        if (p.x() > tip.x() - 41)
            farthestBarb = std::max(farthestBarb, dist(p, tip));
    EXPECT_NEAR(farthestBarb, 40, 0.01);
    const Shape shortShaft = Shape::arrow({0, 0}, {30, 0});
    double shortBarb = 0;
    // 0.22 × 30 is only 6.6, so the minimum applies. Points at x = 18 or less count as 0; a shaft
    // point beyond that is nearer than 12, which leaves the barb tips to reach it.
    for (const QPointF& p : ShapeRecognizer::points(shortShaft, 64))
        shortBarb = std::max(shortBarb, dist(p, {30, 0}) * (p.x() > 18 ? 1 : 0));
    EXPECT_NEAR(shortBarb, 12, 0.01) << "a barb is never shorter than 12";
}

TEST(ShapeRecognizer, ClosedBoxesBecomeRectanglesAndSquares)
{
    // Nearly square, axis-aligned, started at the top left: a square with the box's centre.
    const auto square = ShapeRecognizer::recognize(drag({{0, 0}, {200, 2}, {201, 190}, {1, 192}, {0, 4}}));
    ASSERT_TRUE(square);
    ASSERT_EQ(square->kind, Shape::Kind::rectangle);
    // The drawn box is about 201 × 192, so equal sides show that the recogniser evened them out.
    const QRectF box = ShapeRecognizer::bounds(square->corners);
    EXPECT_NEAR(box.width(), box.height(), 0.001);

    // A 300 × 120 box turned by 30°: a turned rectangle whose first corner is its own top-left.
    const Points plain = drag({{0, 0}, {300, 0}, {300, 120}, {0, 120}, {0, 3}});
    const QPointF centre(150, 60);
    const auto rotated = ShapeRecognizer::recognize(turned(plain, centre, 30));
    ASSERT_TRUE(rotated);
    ASSERT_EQ(rotated->kind, Shape::Kind::rectangle);
    ASSERT_EQ(rotated->corners.size(), 4);
    // Corners are compared index by index, so their starting point and direction matter too. The
    // tolerance of 6 allows for the stroke stopping 3 short of its start.
    const Points expected = turned({{0, 0}, {300, 0}, {300, 120}, {0, 120}}, centre, 30);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(dist(rotated->corners[i], expected[i]), 6) << "corner " << i;
}

TEST(ShapeRecognizer, ClosedTriangleKeepsItsCorners)
{
    // The stroke stops 2 short of its start, yet counts as closed; its sides are all about 200,
    // unlike the refused triangle with a side of 30.
    const auto shape = ShapeRecognizer::recognize(drag({{100, 0}, {200, 170}, {0, 170}, {100, 2}}));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, Shape::Kind::triangle);
    EXPECT_EQ(shape->corners.size(), 3);
}

TEST(ShapeRecognizer, RoundLoopsBecomeCirclesOrEllipsesByTheirProportion)
{
    // A box of 100 × 110 becomes a circle of the mean diameter, 105. The next loop, 100 × 125, is
    // too uneven and keeps its own proportions.
    const auto circle = ShapeRecognizer::recognize(ellipseDrag({200, 200}, 50, 55));
    ASSERT_TRUE(circle);
    ASSERT_EQ(circle->kind, Shape::Kind::ellipse);
    EXPECT_NEAR(circle->rect.width(), 105, 0.5);
    EXPECT_NEAR(circle->rect.height(), 105, 0.5);

    const auto ellipse = ShapeRecognizer::recognize(ellipseDrag({200, 200}, 50, 62.5));
    ASSERT_TRUE(ellipse);
    ASSERT_EQ(ellipse->kind, Shape::Kind::ellipse);
    EXPECT_NEAR(ellipse->rect.width(), 100, 0.5);
    EXPECT_NEAR(ellipse->rect.height(), 125, 0.5);
}

TEST(ShapeRecognizer, InterpolateKeepsEveryVertex)
{
    struct Case {
        const char* name;
        Points input;
        int count;
        Points expected;
    };
    // Four steps over a length of 40 are 10 each, so the segments get 1 and 3. A count of 1 still
    // leaves one step per segment, a total length of 0 still yields count + 1 points, and a lone
    // point comes back alone.
    const Case cases[] = {
        {"steps by length", {{0, 0}, {10, 0}, {10, 30}}, 4, {{0, 0}, {10, 0}, {10, 10}, {10, 20}, {10, 30}}},
        {"each segment keeps one step", {{0, 0}, {10, 0}, {10, 30}}, 1, {{0, 0}, {10, 0}, {10, 30}}},
        {"coinciding points", {{5, 5}, {5, 5}}, 3, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {"one point", {{1, 2}}, 8, {{1, 2}}},
    };
    for (const Case& c : cases) {
        const Points got = ShapeRecognizer::interpolate(c.input, c.count);
        // Stops the test before the loop below can index past the end of `expected`.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_LT(dist(got[i], c.expected[i]), 1e-9) << c.name << " point " << i;
    }
}

TEST(ShapeRecognizer, EllipsePointsRunClockwiseFromTheTop)
{
    // Four steps give five points, the last repeating the first to close the outline.
    const Points p = ShapeRecognizer::points(Shape::ellipse(QRectF(0, 0, 100, 50)), 4);
    const Points expected{{50, 0}, {100, 25}, {50, 50}, {0, 25}, {50, 0}};
    ASSERT_EQ(p.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(dist(p[i], expected[i]), 1e-9) << i;
}

TEST(ShapeRecognizer, DescribeSummarisesWhatItSaw)
{
    EXPECT_EQ(ShapeRecognizer::describe({}), QStringLiteral("empty"));
    // Coordinates are cut, not rounded: 12.7 prints as 12. A lone point counts as closed.
    EXPECT_EQ(ShapeRecognizer::describe({{12.7, 30.2}}), QStringLiteral("1 pts, diag 0, closed=true, corners=(12,30)"));
    const QString line = ShapeRecognizer::describe(drag({{0, 0}, {300, 0}}));
    EXPECT_TRUE(line.startsWith(QStringLiteral("101 pts, diag 300, closed=false, corners=(0,0) (300,0)"))) << line.toStdString();
}
