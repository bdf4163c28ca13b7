#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

// Decides whether a hand-drawn stroke is meant as a line, an arrow, a rectangle, a triangle or an ellipse, fits
// that shape to it, and turns a shape back into evenly spaced points. Pure functions: no state, no clock.
//
// Points are canvas points, y growing downward. Every threshold is relative to d, the diagonal of the raw
// stroke's bounding box, so a gesture is judged alike at any size; a few absolute floors (24, 18, 6, 2 points)
// keep tiny scribbles from passing on noise.
//
// Thread rule: any thread.
namespace ShapeRecognizer {

using Points = QList<QPointF>;

struct Shape {
    enum class Kind { line, arrow, rectangle, triangle, ellipse };
    Kind kind = Kind::line;
    // line: start and end; arrow: the tail `from` and the tip `to`.
    QPointF from;
    QPointF to;
    // rectangle: top-left, top-right, bottom-right, bottom-left of the (possibly turned) box; triangle: the corners.
    Points corners;
    // ellipse: its axis-aligned bounding rectangle.
    QRectF rect;
    bool operator==(const Shape&) const = default;

    static Shape line(QPointF a, QPointF b) { return {Kind::line, a, b, {}, {}}; }
    static Shape arrow(QPointF from, QPointF to) { return {Kind::arrow, from, to, {}, {}}; }
    static Shape rectangle(Points corners) { return {Kind::rectangle, {}, {}, std::move(corners), {}}; }
    static Shape triangle(Points corners) { return {Kind::triangle, {}, {}, std::move(corners), {}}; }
    static Shape ellipse(QRectF rect) { return {Kind::ellipse, {}, {}, {}, rect}; }
};

// "line", "arrow", "rectangle", "triangle", "ellipse".
[[nodiscard]] QString kindName(Shape::Kind kind);

// The shape meant by a raw stroke, or none.
[[nodiscard]] std::optional<Shape> recognize(const Points& points);
// The shape as a polyline of `count` segments (count + 1 points); closed shapes end where they begin.
[[nodiscard]] Points points(const Shape& shape, int count);
// A polyline re-sampled to `count` segments that keeps every vertex of the input.
[[nodiscard]] Points interpolate(const Points& points, int count);
// One line for the log: "57 pts, diag 212, closed=true, corners=(10,20) (200,21) ...".
[[nodiscard]] QString describe(const Points& points);

// The steps, usable on their own.
[[nodiscard]] QRectF bounds(const Points& points);
[[nodiscard]] Points resample(const Points& points, double spacing);
[[nodiscard]] Points simplify(const Points& points, double tolerance);
[[nodiscard]] Points merged(const Points& points, double within);
struct Hug {
    double mean = 0;
    double onEdge = 0;
};
// How closely the points follow the edges of `box`; never called with no points.
[[nodiscard]] Hug hug(const Points& points, const QRectF& box);
[[nodiscard]] std::optional<Shape> rectangleFit(const Points& resampled, const Points& corners, const QRectF& box);
// The smallest corner angle in radians (π with fewer than 3 corners).
[[nodiscard]] double sharpestCorner(const Points& corners);
// Distance from `p` to the segment a–b (to `a` when the segment has no length).
[[nodiscard]] double segmentDistance(QPointF p, QPointF a, QPointF b);

} // namespace ShapeRecognizer
