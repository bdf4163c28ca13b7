/*
 * Computes single frames of a page being drawn into the notch, without a GPU. `draw` sends each
 * point of `grid` through `vertex`, flips the result into pixels with y down, and lets `fill`
 * paint the triangles listed by `indices`, with bilinear samples, shading and fading. `snapshot`
 * prepares a background and calls `draw`. Progress is taken as given: `draw` applies no easing, so
 * a caller who wants it passes t through `eased` first.
 */
#include "island/GenieRenderer.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>

double GenieRenderer::smoothstep(double a, double b, double x)
{
    const double s = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return s * s * (3 - 2 * s);
}

GenieRenderer::Vertex GenieRenderer::vertex(double u, double v, const GenieUniforms& g)
{
    const double t = g.t;
    const double bottom = g.pageOrigin[1];
    // v counts down from the top row while y grows upward, hence 1 − v: v = 0 lands on the top
    // edge and v = 1 on the bottom.
    const double restY = bottom + (1 - v) * g.pageSize[1];
    const double target = g.mouth[1];
    // The funnel ends a little narrower than the mouth: a mouth of 180 gives 147.6.
    const double targetW = 0.82 * g.mouthWidth;
    const double bend = smoothstep(0, 0.42, t);
    // The slide starts at t = 0.28, before the bend is complete at 0.42, so the two overlap. This
    // is `smoothstep(0.28, 1, t)` written out.
    const double s = std::clamp((t - 0.28) / 0.72, 0.0, 1.0);
    const double slide = s * s * (3 - 2 * s);
    // The whole page travels up until its bottom row reaches the mouth; rows that reach it stay there.
    const double y = std::min(restY + slide * (target - bottom), target);
    // How far the point is on the way from the page's resting bottom to the mouth. The lower bound
    // of 1 avoids a division by zero when the two are level.
    const double k = std::clamp((y - bottom) / std::max(target - bottom, 1.0), 0.0, 1.0);
    // The power holds the pull back at first: k = 0.5 gives 0.5 to the power 1.35, about 0.39.
    // Multiplying by the bend keeps the sides straight at t = 0.
    const double g1 = std::pow(k * k * (3 - 2 * k), 1.35) * bend;
    // Centre and width follow the same pull, so a row moves sideways towards the mouth as it
    // narrows; at pull 1 it is centred on the mouth.
    const double cx = g.pageOrigin[0] + g.pageSize[0] / 2 + (g.mouth[0] - (g.pageOrigin[0] + g.pageSize[0] / 2)) * g1;
    const double w = g.pageSize[0] + (targetW - g.pageSize[0]) * g1;
    return {cx + (u - 0.5) * w, y, g1};
}

std::vector<float> GenieRenderer::grid()
{
    std::vector<float> out;
    out.reserve(columns * rows * 2);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Dividing by the count less one puts the last column and row exactly on 1, the page's
            // far edges.
            out.push_back(static_cast<float>(column) / (columns - 1));
            out.push_back(static_cast<float>(row) / (rows - 1));
        }
    return out;
}

std::vector<std::uint16_t> GenieRenderer::indices()
{
    std::vector<std::uint16_t> out;
    out.reserve(indexCount);
    for (int row = 0; row < rows - 1; ++row)
        for (int column = 0; column < columns - 1; ++column) {
            // The 17 × 97 = 1649 points fit 16-bit indices. Row 1, column 2 gives a = 19 and b =
            // 36, so the triangles are (19, 36, 20) and (20, 36, 37).
            const auto a = static_cast<std::uint16_t>(row * columns + column);
            const auto b = static_cast<std::uint16_t>(a + columns);
            out.insert(out.end(), {a, b, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 1), b,
                                   static_cast<std::uint16_t>(b + 1)});
        }
    return out;
}

double GenieRenderer::eased(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    // Both halves give 0.5 at the middle, so there is no jump; p = 0.75 gives 1 − 0.25 / 2 =
    // 0.875.
    return p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
}

double GenieRenderer::runSeconds(const QByteArray& slowMotion)
{
    bool ok = false;
    // "2" gives 1.4 s; "0", "21" or text that is no number leaves 0.7 s. An unset variable arrives
    // as empty bytes, which fail to parse.
    const double factor = slowMotion.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(factor) || factor <= 0 || factor > 20)
        return defaultSeconds;
    return defaultSeconds * factor;
}

double GenieRenderer::runSeconds() { return runSeconds(qgetenv("MIVO_SLOWMO")); }

namespace {

struct Texel {
    double r, g, b, a; // premultiplied, 0…1
};

// Bilinear, clamped to the edge, like the shader's sampler.
Texel sample(const QImage& page, double u, double v)
{
    const int w = page.width(), h = page.height();
    // Texel centres lie at half steps, hence the − 0.5: on a page 100 wide, u = 0.5 gives x =
    // 49.5, an even mix of texels 49 and 50.
    const double x = std::clamp(u * w - 0.5, 0.0, w - 1.0);
    const double y = std::clamp(v * h - 0.5, 0.0, h - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // At the last column or row the neighbour is the texel itself, so no read goes past the image.
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    // The cast needs 32-bit pixels; `draw` converts the page to that format before it gets here.
    const auto* r0 = reinterpret_cast<const QRgb*>(page.constScanLine(y0));
    const auto* r1 = reinterpret_cast<const QRgb*>(page.constScanLine(y1));
    const QRgb p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
    const double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    Texel out{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        out.r += wt[i] * qRed(p[i]) / 255.0;
        out.g += wt[i] * qGreen(p[i]) / 255.0;
        out.b += wt[i] * qBlue(p[i]) / 255.0;
        out.a += wt[i] * qAlpha(p[i]) / 255.0;
    }
    return out;
}

struct Corner {
    double x, y;    // pixels, y down
    double u, v, pull;
};

void fill(QImage& target, const QImage& page, const Corner& a, const Corner& b, const Corner& c)
{
    // Twice the signed area. The weights below are divided by it, so their signs come out right
    // for either winding.
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Triangles whose rows have all reached the mouth are flat and would divide by zero.
    if (std::abs(area) < 1e-9)
        return;
    // The plane gradients of the interpolated values: constant over a triangle, so the shader's screen-space
    // rate of change of (u, v) is exact here.
    auto gradient = [&](double fa, double fb, double fc) {
        const double dx = ((fb - fa) * (c.y - a.y) - (fc - fa) * (b.y - a.y)) / area;
        const double dy = ((fc - fa) * (b.x - a.x) - (fb - fa) * (c.x - a.x)) / area;
        return std::array<double, 2>{dx, dy};
    };
    const auto du = gradient(a.u, b.u, c.u);
    const auto dv = gradient(a.v, b.v, c.v);
    // How much u changes over one pixel in x and y together. The floor keeps the division by it
    // finite where u does not change.
    const double fwU = std::max(std::abs(du[0]) + std::abs(du[1]), 1e-5);
    const double fwV = std::max(std::abs(dv[0]) + std::abs(dv[1]), 1e-5);
    // The bounding box is cut to the target; a triangle wholly outside leaves an empty range and
    // paints nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(target.width() - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(target.height() - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int py = y0; py <= y1; ++py) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(py));
        const double sy = py + 0.5;
        for (int px = x0; px <= x1; ++px) {
            const double sx = px + 0.5;
            // Barycentric weights; the top-left rule keeps shared edges from being drawn twice.
            const double w0 = ((b.x - sx) * (c.y - sy) - (c.x - sx) * (b.y - sy)) / area;
            const double w1 = ((c.x - sx) * (a.y - sy) - (a.x - sx) * (c.y - sy)) / area;
            const double w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0 || (w0 == 0 && w1 == 0))
                continue;
            const double u = w0 * a.u + w1 * b.u + w2 * c.u;
            const double v = w0 * a.v + w1 * b.v + w2 * c.v;
            const double pull = w0 * a.pull + w1 * b.pull + w2 * c.pull;
            const Texel texel = sample(page, u, v);
            // Distance to the nearest page edge, in pixels rather than in u and v. With the half
            // added below, coverage is 0.5 on the edge itself and full from half a pixel inwards,
            // which softens the outline at any stretch.
            const double dU = std::min(u, 1 - u) / fwU, dV = std::min(v, 1 - v) / fwV;
            const double edge = std::clamp(std::min(dU, dV) + 0.5, 0.0, 1.0);
            const double fade = edge * (1 - GenieRenderer::smoothstep(0.93, 1, pull));
            // Shade scales the colours but not alpha, so the page darkens without turning
            // transparent: pull 0.7 gives 1 − 0.3 × 0.5 = 0.85. Fade scales both, which keeps the
            // values premultiplied.
            const double shade = 1 - 0.3 * GenieRenderer::smoothstep(0.4, 1, pull);
            const double sr = texel.r * shade * fade, sg = texel.g * shade * fade, sb = texel.b * shade * fade;
            const double sa = texel.a * fade;
            if (sa <= 0 && sr <= 0 && sg <= 0 && sb <= 0)
                continue;
            const QRgb d = line[px];
            // Source-over blending of premultiplied values: black at alpha 0.5 over a white
            // channel of 255 gives 127.5, stored as 128.
            const double keep = 1 - sa;
            auto mixed = [&](double s, int dc) { return std::clamp(static_cast<int>(std::lround((s + dc / 255.0 * keep) * 255)), 0, 255); };
            line[px] = qRgba(mixed(sr, qRed(d)), mixed(sg, qGreen(d)), mixed(sb, qBlue(d)), mixed(sa, qAlpha(d)));
        }
    }
}

} // namespace

void GenieRenderer::draw(QImage& target, double t, const QImage& page, const QRectF& pageRect, const QPointF& mouth,
                         double mouthWidth, const QSizeF& canvas, double scale)
{
    if (page.isNull() || target.isNull())
        return;
    // `sample` reads raw 32-bit pixels and averages them as premultiplied, so any other format is
    // converted once here.
    const QImage texture = page.format() == QImage::Format_ARGB32_Premultiplied
                               ? page
                               : page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    GenieUniforms g;
    g.viewSize[0] = static_cast<float>(canvas.width());
    g.viewSize[1] = static_cast<float>(canvas.height());
    g.pageOrigin[0] = static_cast<float>(pageRect.left());
    g.pageOrigin[1] = static_cast<float>(pageRect.top()); // y up: the rectangle's minimum corner is its bottom
    g.pageSize[0] = static_cast<float>(pageRect.width());
    g.pageSize[1] = static_cast<float>(pageRect.height());
    g.mouth[0] = static_cast<float>(mouth.x());
    g.mouth[1] = static_cast<float>(mouth.y());
    g.mouthWidth = static_cast<float>(mouthWidth);
    g.t = static_cast<float>(t);
    std::vector<Corner> corners;
    corners.reserve(columns * rows);
    const std::vector<float> uv = grid();
    for (std::size_t i = 0; i < uv.size(); i += 2) {
        const Vertex p = vertex(uv[i], uv[i + 1], g);
        // The flip to y down happens in points, before scaling: on a canvas 100 high at scale 2, y
        // = 30 becomes row 140.
        corners.push_back({p.x * scale, (canvas.height() - p.y) * scale, uv[i], uv[i + 1], p.pull});
    }
    const std::vector<std::uint16_t> list = indices();
    for (std::size_t i = 0; i < list.size(); i += 3)
        fill(target, texture, corners[list[i]], corners[list[i + 1]], corners[list[i + 2]]);
}

QImage GenieRenderer::snapshot(double t, const QImage& page, const QRectF& pageRect, const QPointF& mouth,
                               double mouthWidth, const QSizeF& canvas, double scale, const QColor& background)
{
    if (page.isNull())
        return {};
    const QSize pixels(static_cast<int>(std::lround(canvas.width() * scale)), static_cast<int>(std::lround(canvas.height() * scale)));
    if (pixels.isEmpty())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    // Must come before `draw`, which blends over what is there; a new QImage holds uninitialised
    // pixels.
    out.fill(background);
    draw(out, t, page, pageRect, mouth, mouthWidth, canvas, scale);
    return out;
}

int GenieRenderer::whitePixels(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Undoes premultiplication, so translucent white counts as white too.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(line[x]) > 245 && qGreen(line[x]) > 245 && qBlue(line[x]) > 245)
                ++count;
    }
    return count;
}
