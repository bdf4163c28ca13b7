/*
 * Turns a hand-drawn stroke into a clean line, arrow, triangle, rectangle or ellipse, or into
 * nothing when none fits. `recognize` spaces the samples evenly, reduces them to a few corners and
 * checks whether the ends meet: an open stroke may be a line or an arrow, a closed one is tried as
 * a triangle, a rectangle and an ellipse. Thresholds are largely shares of the bounding box's
 * diagonal `d`, some with a floor in points for small strokes. `points` goes the other way, from a
 * shape to a polyline.
 */
#include "whiteboard/ShapeRecognizer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ShapeRecognizer {

namespace {
constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180.0;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }
double distance(QPointF a, QPointF b) { return length(b - a); }

// The angle between two vectors; none when either has no length.
std::optional<double> angleBetween(QPointF u, QPointF v)
{
    const double lu = length(u);
    const double lv = length(v);
    if (lu == 0 || lv == 0)
        return std::nullopt;
    // Rounding can push the quotient just past 1, where acos gives NaN.
    const double cosine = std::clamp((u.x() * v.x() + u.y() * v.y()) / (lu * lv), -1.0, 1.0);
    return std::acos(cosine);
}

double ratioOf(double width, double height) { return height > 1 ? width / height : width; }

// Nearly equal sides become a square about the same centre, with their mean as its side: 100 by
// 106 has the ratio 0.94 and becomes 103 by 103.
Shape squared(const QRectF& b)
{
    QRectF box = b;
    const double ratio = ratioOf(b.width(), b.height());
    if (ratio > 0.9 && ratio < 1.1) {
        const double side = (b.width() + b.height()) / 2;
        box = QRectF(b.center().x() - side / 2, b.center().y() - side / 2, side, side);
    }
    return Shape::rectangle({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()});
}

// Expects at least three corners: the tail, the tip, then the end of a barb. With the tail at
// (0,0), the tip at (100,0) and the barb's end at (80,15), the barb is 25 long and makes 37° with
// the shaft, so it passes. A fourth corner, the other barb's end, must lie within 0.6 of the
// shaft's length from the tip.
std::optional<Shape> arrow(const Points& c, double d)
{
    const double shaft = distance(c[0], c[1]);
    const double barb = distance(c[1], c[2]);
    if (!(shaft > d * 0.5 && barb < shaft * 0.5 && barb > 6))
        return std::nullopt;
    // Both vectors start at the tip, so a stroke that doubles back gives nearly 0° and one that
    // runs on gives nearly 180°; both are refused.
    const auto head = angleBetween(c[0] - c[1], c[2] - c[1]);
    if (!head || !(*head > 15 * degree && *head < 81 * degree))
        return std::nullopt;
    if (c.size() == 4 && !(distance(c[3], c[1]) < shaft * 0.6))
        return std::nullopt;
    return Shape::arrow(c[0], c[1]);
}

// Each side must be longer than a fifth of the diagonal, which refuses outlines with two corners
// close together.
std::optional<Shape> triangle(const Points& c, double d)
{
    for (int i = 0; i < 3; ++i)
        if (!(distance(c[i], c[(i + 1) % 3]) > d * 0.2))
            return std::nullopt;
    return Shape::triangle(c);
}

// Scales each sample by the half axes, so that a point on the ellipse lies at distance 1, and
// averages how far the samples miss that. With a radius of 50, a sample 55 from the centre adds
// 0.1.
std::optional<Shape> ellipse(const Points& p, const QRectF& b)
{
    const QPointF c = b.center();
    double rx = b.width() / 2;
    double ry = b.height() / 2;
    // Keeps a flat box from dividing by zero below.
    if (rx <= 1)
        rx = 1;
    if (ry <= 1)
        ry = 1;
    double error = 0;
    for (const QPointF& q : p)
        error += std::abs(std::hypot((q.x() - c.x()) / rx, (q.y() - c.y()) / ry) - 1);
    error /= double(p.size());
    if (!(error < 0.16))
        return std::nullopt;
    const double ratio = ratioOf(b.width(), b.height());
    if (ratio > 0.85 && ratio < 1.18) {
        const double side = (b.width() + b.height()) / 2;
        return Shape::ellipse(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    }
    return Shape::ellipse(b);
}

// Both tests are needed: the mean limits the overall drift, the share limits how many samples
// leave the edges. On a diagonal of 100 the mean must stay under 3.5 points, with over 85 % of the
// samples less than 2 points from an edge.
bool fits(const Hug& h) { return h.mean < 0.035 && h.onEdge > 0.85; }

QString truncated(double v) { return QString::number(qint64(v)); }
} // namespace

QString kindName(Shape::Kind kind)
{
    switch (kind) {
    case Shape::Kind::line: return QStringLiteral("line");
    case Shape::Kind::arrow: return QStringLiteral("arrow");
    case Shape::Kind::rectangle: return QStringLiteral("rectangle");
    case Shape::Kind::triangle: return QStringLiteral("triangle");
    case Shape::Kind::ellipse: return QStringLiteral("ellipse");
    }
    return {};
}

QRectF bounds(const Points& p)
{
    if (p.isEmpty())
        return {};
    double minX = p[0].x(), maxX = p[0].x(), minY = p[0].y(), maxY = p[0].y();
    for (const QPointF& q : p) {
        minX = std::min(minX, q.x());
        maxX = std::max(maxX, q.x());
        minY = std::min(minY, q.y());
        maxY = std::max(maxY, q.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Places a point every `s` along the path, `a` being the length walked since the last one. With s
// = 10 and samples at x = 0, 4 and 25, it gives 0, 10, 20 and then the end, 25. `s` must be above
// zero, or the inner loop would not finish.
Points resample(const Points& p, double s)
{
    if (p.size() < 2)
        return p;
    Points out{p[0]};
    double a = 0;
    for (qsizetype i = 1; i < p.size(); ++i) {
        const QPointF from = p[i - 1];
        const QPointF q = p[i];
        const double l = distance(from, q);
        if (a + l < s) {
            a += l;
            continue;
        }
        // `a` is below `s` here, so a segment of no length was skipped above and `l` is not zero.
        QPointF e = from + (q - from) * ((s - a) / l);
        out.push_back(e);
        for (double r = distance(e, q); r >= s; r = distance(e, q)) {
            e = e + (q - e) * (s / r);
            out.push_back(e);
        }
        a = distance(e, q);
    }
    if (out.back() != p.back())
        out.push_back(p.back());
    return out;
}

double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double l2 = ab.x() * ab.x() + ab.y() * ab.y();
    // Happens when a closed stroke starts and ends on the same point: `simplify` then looks for
    // the sample farthest from that point.
    if (l2 == 0)
        return distance(p, a);
    const double t = std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / l2, 0.0, 1.0);
    return distance(p, a + ab * t);
}

// The Ramer-Douglas-Peucker reduction, with a stack in place of recursion. A span's farthest
// sample is kept when it lies more than `tolerance` from the chord, and both halves are then
// looked at. Of (0,0), (50,20), (100,0), the middle one stays at a tolerance of 6 and goes at 20.
Points simplify(const Points& p, double tolerance)
{
    const qsizetype n = p.size();
    if (n < 3)
        return p;
    std::vector<bool> marked(static_cast<std::size_t>(n), false);
    marked.front() = marked.back() = true;
    std::vector<std::pair<qsizetype, qsizetype>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        if (j - i < 2)
            continue;
        qsizetype k = -1;
        double farthest = -1;
        for (qsizetype m = i + 1; m < j; ++m) {
            const double dist = segmentDistance(p[m], p[i], p[j]);
            if (dist > farthest) {
                farthest = dist;
                k = m;
            }
        }
        if (farthest > tolerance) {
            marked[std::size_t(k)] = true;
            stack.emplace_back(i, k);
            stack.emplace_back(k, j);
        }
    }
    Points out;
    for (qsizetype m = 0; m < n; ++m)
        if (marked[std::size_t(m)])
            out.push_back(p[m]);
    return out;
}

// Replaces corners closer than `within` by their midpoint, except that the first point never moves
// and its near neighbours are dropped. Within 12, the positions 0, 5, 50, 56 become 0 and 53.
Points merged(const Points& p, double within)
{
    if (p.size() < 3)
        return p;
    Points out{p[0]};
    for (qsizetype i = 1; i < p.size(); ++i) {
        if (distance(p[i], out.back()) < within) {
            if (out.size() > 1)
                out.back() = (out.back() + p[i]) / 2;
        } else {
            out.push_back(p[i]);
        }
    }
    return out;
}

// Distances are to the lines through the four edges, which serves for samples inside `b`. In a box
// of 30 by 40 the diagonal is 50, so a sample counts as near under 1 point. `p` must not be empty.
Hug hug(const Points& p, const QRectF& b)
{
    double diagonal = std::hypot(b.width(), b.height());
    if (diagonal <= 1)
        diagonal = 1;
    double sum = 0;
    int near = 0;
    for (const QPointF& q : p) {
        const double e = std::min({std::abs(q.x() - b.left()), std::abs(q.x() - b.right()), std::abs(q.y() - b.top()),
                                   std::abs(q.y() - b.bottom())});
        sum += e;
        if (e < 0.02 * diagonal)
            ++near;
    }
    const double count = double(p.size());
    return {sum / count / diagonal, near / count};
}

// Takes the longest side of the corner polygon as the tilt, then judges all the samples, so `c`
// need not hold exactly four corners.
std::optional<Shape> rectangleFit(const Points& p, const Points& c, const QRectF& b)
{
    double theta = 0;
    double longest = -1;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QPointF edge = c[(i + 1) % c.size()] - c[i];
        const double l = length(edge);
        if (l > longest) {
            longest = l;
            theta = std::atan2(edge.y(), edge.x());
        }
    }
    // A rectangle's sides repeat every quarter turn, so any side's direction can be brought
    // between -45° and 45°: 120° becomes 30°.
    while (theta > 45 * degree)
        theta -= 90 * degree;
    while (theta < -45 * degree)
        theta += 90 * degree;
    // A tilt under 10° is taken as meant to be level, and the result is upright.
    if (std::abs(theta) < 10 * degree)
        return fits(hug(p, b)) ? std::optional<Shape>(squared(b)) : std::nullopt;

    const QPointF centre = b.center();
    const double cs = std::cos(theta);
    const double sn = std::sin(theta);
    Points turned;
    turned.reserve(p.size());
    // Turns the samples back by `theta`, so that a tilted rectangle stands level and the same edge
    // test applies.
    for (const QPointF& q : p) {
        const QPointF v = q - centre;
        turned.push_back({v.x() * cs + v.y() * sn, v.y() * cs - v.x() * sn});
    }
    const QRectF r = bounds(turned);
    if (!fits(hug(turned, r)))
        return std::nullopt;
    double hw = r.width() / 2;
    double hh = r.height() / 2;
    const double ratio = ratioOf(hw, hh);
    if (ratio > 0.9 && ratio < 1.1)
        hw = hh = (hw + hh) / 2;
    // The levelled box need not be centred on the origin, so the corners are set out around its
    // own centre before they are turned again.
    const QPointF m = r.center();
    Points corners;
    for (const QPointF& uv : {QPointF(m.x() - hw, m.y() - hh), QPointF(m.x() + hw, m.y() - hh),
                              QPointF(m.x() + hw, m.y() + hh), QPointF(m.x() - hw, m.y() + hh)})
        corners.push_back({centre.x() + uv.x() * cs - uv.y() * sn, centre.y() + uv.x() * sn + uv.y() * cs});
    return Shape::rectangle(corners);
}

double sharpestCorner(const Points& c)
{
    const qsizetype n = c.size();
    if (n < 3)
        return pi;
    double sharpest = pi;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF prev = c[(i - 1 + n) % n] - c[i];
        const QPointF next = c[(i + 1) % n] - c[i];
        // Two corners on the same spot have no angle between them and count as 0, the sharpest
        // possible.
        sharpest = std::min(sharpest, angleBetween(prev, next).value_or(0.0));
    }
    return sharpest;
}

std::optional<Shape> recognize(const Points& raw)
{
    if (raw.size() < 6)
        return std::nullopt;
    const QRectF b = bounds(raw);
    const double d = std::hypot(b.width(), b.height());
    if (d < 24)
        return std::nullopt;
    // A diagonal of 600 gives steps of 5 points; at 100 the floor of 2 applies.
    const Points r = resample(raw, std::max(d / 120, 2.0));
    if (r.size() < 6)
        return std::nullopt;
    // With a diagonal of 200 the ends may be up to 32 points apart; at 100 the floor of 18 holds.
    const bool closed = distance(r.front(), r.back()) < std::max(d * 0.16, 18.0);
    Points c = merged(simplify(r, std::max(d * 0.055, 6.0)), d * 0.12);

    if (!closed) {
        if (c.size() == 2)
            return Shape::line(c[0], c[1]);
        if (c.size() == 3 || c.size() == 4)
            return arrow(c, d);
        return std::nullopt;
    }
    if (c.size() < 3)
        return std::nullopt;
    // The end of a closed stroke stands for its start a second time. A stroke drawn past its start
    // can leave one more corner there, which goes as well. The size test above ensures that a
    // corner remains to compare.
    c.removeLast();
    if (distance(c.back(), r.front()) < d * 0.12)
        c.removeLast();
    if (c.size() == 3)
        return triangle(c, d);
    if (c.size() < 3)
        return std::nullopt;
    if (auto rect = rectangleFit(r, c, b))
        return rect;
    // Four corners can also come from a round stroke. If more than half the samples run along the
    // box's edges, it is a rectangle that failed its test, not an ellipse.
    if (c.size() == 4) {
        if (hug(r, b).onEdge > 0.5)
            return std::nullopt;
    } else if (sharpestCorner(c) < 111.6 * degree) {
        // A round stroke leaves blunt corners. A regular pentagon's 108° is refused here, while a
        // hexagon's 120° goes on to the ellipse test.
        return std::nullopt;
    }
    return ellipse(r, b);
}

// Shares `n` steps among the segments by length, at least one each so that no corner is lost, and
// gives n + 1 points. With more segments than `n` the result is longer.
Points interpolate(const Points& p, int n)
{
    if (p.size() < 2)
        return p;
    const qsizetype segments = p.size() - 1;
    std::vector<double> lengths(static_cast<std::size_t>(segments));
    double total = 0;
    for (qsizetype i = 0; i < segments; ++i) {
        lengths[std::size_t(i)] = distance(p[i], p[i + 1]);
        total += lengths[std::size_t(i)];
    }
    if (total == 0)
        return Points(qsizetype(n) + 1, p[0]);
    std::vector<int> steps(static_cast<std::size_t>(segments));
    int sum = 0;
    for (qsizetype i = 0; i < segments; ++i) {
        steps[std::size_t(i)] = std::max(1, int(std::round(lengths[std::size_t(i)] * n / total)));
        sum += steps[std::size_t(i)];
    }
    // Rounding can overshoot: two equal segments with n = 5 get 3 steps each, and the first drops
    // to 2.
    while (sum > n) {
        const auto most = std::max_element(steps.begin(), steps.end()); // the first of equal ones
        if (*most < 2)
            break;
        --*most;
        --sum;
    }
    // It can also fall short: three equal segments with n = 10 get 3 each, and the first is raised
    // to 4.
    while (sum < n) {
        const auto longest = std::max_element(lengths.begin(), lengths.end());
        ++steps[std::size_t(longest - lengths.begin())];
        ++sum;
    }
    Points out{p[0]};
    out.reserve(sum + 1);
    for (qsizetype i = 0; i < segments; ++i) {
        const int k = steps[std::size_t(i)];
        for (int j = 1; j <= k; ++j)
            out.push_back(p[i] + (p[i + 1] - p[i]) * (double(j) / k));
    }
    return out;
}

Points points(const Shape& s, int n)
{
    switch (s.kind) {
    case Shape::Kind::line: return interpolate({s.from, s.to}, n);
    case Shape::Kind::arrow: {
        const double l = distance(s.from, s.to);
        // Barbs are 22 % of the shaft, within limits: 22 points on a shaft of 100, but 40 on one
        // of 300.
        const double h = std::clamp(0.22 * l, 12.0, 40.0);
        const double theta = std::atan2(s.to.y() - s.from.y(), s.to.x() - s.from.x());
        const QPointF b1 = s.to - h * QPointF(std::cos(theta - 30 * degree), std::sin(theta - 30 * degree));
        const QPointF b2 = s.to - h * QPointF(std::cos(theta + 30 * degree), std::sin(theta + 30 * degree));
        // Passes the tip twice, so that both barbs belong to one unbroken stroke.
        return interpolate({s.from, s.to, b1, s.to, b2}, n);
    }
    case Shape::Kind::rectangle:
    case Shape::Kind::triangle: {
        Points loop = s.corners;
        if (!loop.isEmpty())
            loop.push_back(loop.front());
        return interpolate(loop, n);
    }
    case Shape::Kind::ellipse: {
        Points out;
        out.reserve(n + 1);
        const QRectF& r = s.rect;
        for (int i = 0; i <= n; ++i) {
            // Starts at the top, as y runs downward, and goes round clockwise until the last point
            // meets the first. `n` must be above zero.
            const double a = (double(i) / n) * 2 * pi - pi / 2;
            out.push_back({r.center().x() + r.width() / 2 * std::cos(a), r.center().y() + r.height() / 2 * std::sin(a)});
        }
        return out;
    }
    }
    return {};
}

// Repeats the reduction in `recognize`, so its thresholds must change together with those there.
// It lists the closing corner that `recognize` takes off, and leaves out the size limits, so
// refused strokes can be described too.
QString describe(const Points& p)
{
    const QRectF b = bounds(p);
    const double d = std::hypot(b.width(), b.height());
    const Points r = resample(p, std::max(d / 120, 2.0));
    if (r.isEmpty())
        return QStringLiteral("empty");
    const bool closed = distance(r.front(), r.back()) < std::max(d * 0.16, 18.0);
    const Points c = merged(simplify(r, std::max(d * 0.055, 6.0)), d * 0.12);
    QStringList corners;
    for (const QPointF& q : c)
        corners << QStringLiteral("(%1,%2)").arg(truncated(q.x()), truncated(q.y()));
    return QStringLiteral("%1 pts, diag %2, closed=%3, corners=%4")
        .arg(QString::number(p.size()), truncated(d), closed ? QStringLiteral("true") : QStringLiteral("false"),
             corners.join(QLatin1Char(' ')));
}

} // namespace ShapeRecognizer
