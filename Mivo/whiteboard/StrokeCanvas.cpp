/*
 * Paints one frame of a board from plain values. `of` copies the board's contents together with a
 * moment, and `draw` then lays down the committed layer followed by the transient one, so the live
 * stroke and the laser end up on top. Finished and live strokes both go through `drawStroke`,
 * which picks the smoothed path or the straight polyline. Fades and the morph are worked out from
 * `now`, with no timer here. For export, `picture` strips the passing parts from a copy of the
 * frame and `png` encodes the result.
 */
#include "whiteboard/StrokeCanvas.h"

#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>

namespace {
// The board is drawn light in every appearance.
QColor token(const char* name) { return ThemeColor::fromHex(ThemeTokens::color(name).light); }

// Replaces the colour's own alpha rather than scaling it, so a half-transparent colour passed with
// 0.32 comes out at 0.32, not 0.16.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QPen strokePen(const QColor& color, double width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Signed and in whole milliseconds: negative when `to` lies before `from`, so callers have to cope
// with a moment still ahead of `now`.
double seconds(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }
} // namespace

StrokeCanvas StrokeCanvas::of(const WhiteboardState& board, const QDateTime& now)
{
    return {board.strokes(), board.images(), board.selectedImage(), board.live(), board.laser(), board.morph(), now};
}

QPainterPath StrokeCanvas::path(const QList<QPointF>& p)
{
    QPainterPath out;
    const qsizetype n = p.size();
    if (n == 0)
        return out;
    // A path holding nothing but a starting point strokes to nothing, so a single sample becomes a
    // tiny circle around it.
    if (n == 1) {
        out.addEllipse(QRectF(p[0].x() - 0.5, p[0].y() - 0.5, 1, 1));
        return out;
    }
    out.moveTo(p[0]);
    if (n == 2) {
        out.lineTo(p[1]);
        return out;
    }
    // Each inner sample is a control point and each curve ends midway to the next sample, where
    // neighbouring curves share a tangent and join without a kink. For (0,0) (10,0) (10,10)
    // (20,10) the curves end at (10,5) and (15,10), and the closing line reaches (20,10). The line
    // therefore passes near the inner samples, not through them.
    for (qsizetype i = 1; i <= n - 2; ++i)
        out.quadTo(p[i], (p[i] + p[i + 1]) / 2);
    out.lineTo(p[n - 1]);
    return out;
}

QPainterPath StrokeCanvas::polyline(const QList<QPointF>& p)
{
    QPainterPath out;
    if (p.isEmpty())
        return out;
    out.moveTo(p[0]);
    for (qsizetype i = 1; i < p.size(); ++i)
        out.lineTo(p[i]);
    return out;
}

void StrokeCanvas::drawStroke(QPainter& painter, const WhiteboardState::Stroke& s)
{
    const QColor color = s.marker ? withAlpha(s.color, markerOpacity) : s.color;
    painter.save();
    // Multiply would carry over to whatever is painted next; the save and restore around the
    // stroke confine it.
    if (s.marker)
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    if (s.points.size() == 1 && !s.snapped) {
        // The one-point path (a 1 × 1 circle) stroked with round caps is a dot of the line width plus one; Qt's
        // stroker leaves such a tiny circle's middle open, so the dot is filled instead.
        QPainterPath dot;
        const double r = (s.width + 1) / 2;
        dot.addEllipse(s.points[0], r, r);
        painter.fillPath(dot, color);
    } else {
        painter.strokePath(s.snapped ? polyline(s.points) : path(s.points), strokePen(color, s.width));
    }
    painter.restore();
}

void StrokeCanvas::drawPictures(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& image : images)
        painter.drawImage(image.rect, image.image);
    if (selected) {
        const auto found = std::find_if(images.begin(), images.end(), [&](const auto& i) { return i.id == *selected; });
        // A selected id without a matching picture draws no frame.
        if (found != images.end()) {
            const QColor accent = token("accent");
            const QRectF r = found->rect;
            painter.strokePath([&] { QPainterPath p; p.addRect(r); return p; }(),
                               QPen(accent, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            // The 9-point handles are centred on the corners, half of each side lying outside the
            // picture. White goes down first so the picture doesn't show through.
            for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
                QPainterPath handle;
                handle.addRoundedRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9), 2, 2);
                painter.fillPath(handle, Qt::white);
                painter.strokePath(handle, QPen(accent, 1.5));
            }
        }
    }
}

void StrokeCanvas::drawCommitted(QPainter& painter) const
{
    drawPictures(painter);
    for (const auto& stroke : strokes)
        drawStroke(painter, stroke);
}

void StrokeCanvas::drawTransient(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (live) {
        // A copy, so the morph swaps the points while colour, width and marker stay those of the
        // live stroke.
        WhiteboardState::Stroke shown = *live;
        if (morph) {
            // The share of the morph that has passed, held between 0 before its start and 1 after
            // its end.
            const double u = std::min(std::max(seconds(morph->start, now), 0.0) / (double(WhiteboardState::morphMs) / 1000.0), 1.0);
            // Cubic ease-out, fast at first and settling gently: at u = 0.5, t is already 1 -
            // 0.125 = 0.875.
            const double t = 1 - (1 - u) * (1 - u) * (1 - u);
            // Points are paired by index, so the shorter list sets the count and surplus points of
            // the longer one are left out.
            const qsizetype n = std::min(morph->from.size(), morph->to.size());
            shown.points.clear();
            shown.points.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                shown.points.push_back(morph->from[i] + (morph->to[i] - morph->from[i]) * t);
        }
        drawStroke(painter, shown);
    }
    drawLaser(painter);
}

void StrokeCanvas::draw(QPainter& painter) const
{
    drawCommitted(painter);
    drawTransient(painter);
}

void StrokeCanvas::dot(QPainter& painter, QPointF at, double age)
{
    // Falls in a straight line from 1 at age 0 to 0 at the full fade time; the lower bound keeps
    // older dots at zero.
    const double f = std::max(0.0, 1 - age / (double(WhiteboardState::laserFadeMs) / 1000.0));
    const QColor red = token("red");
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(red, 0.25 * f));
    painter.drawEllipse(at, 9.0, 9.0);
    painter.setBrush(withAlpha(red, f));
    painter.drawEllipse(at, 4.0, 4.0);
    painter.setBrush(Qt::NoBrush);
}

void StrokeCanvas::drawLaser(QPainter& painter) const
{
    if (laser.isEmpty())
        return;
    const QColor red = token("red");
    const double fade = double(WhiteboardState::laserFadeMs) / 1000.0;
    for (qsizetype i = 1; i < laser.size(); ++i) {
        const auto& a = laser[i - 1];
        const auto& b = laser[i];
        // The segment's newer end sets its strength. Halfway through the fade h is 0.5, giving the
        // wide glow an alpha of 0.125 and the core 0.475.
        const double h = 1 - seconds(b.at, now) / fade;
        if (h <= 0)
            continue;
        QPainterPath segment;
        segment.moveTo(a.point);
        segment.lineTo(b.point);
        painter.strokePath(segment, strokePen(withAlpha(red, 0.25 * h), 14));
        painter.strokePath(segment, strokePen(withAlpha(red, 0.95 * h), 4));
    }
    dot(painter, laser.back().point, seconds(laser.back().at, now));
}

QImage StrokeCanvas::picture(const QSizeF& size, const QColor& background) const
{
    const QSize pixels(qRound(size.width() * 2), qRound(size.height() * 2));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // With the ratio set before painting starts, the painter works in board points and each point
    // covers two pixels.
    image.setDevicePixelRatio(2);
    image.fill(background);
    QPainter painter(&image);
    // This frame is const and stays whole; the copy loses its selection, live stroke, laser and
    // morph, so neither handles nor unfinished ink reach the export.
    StrokeCanvas committed = *this;
    committed.selected.reset();
    committed.live.reset();
    committed.laser.clear();
    committed.morph.reset();
    committed.draw(painter);
    // Painting has to end before the image is handed out.
    painter.end();
    return image;
}

QByteArray StrokeCanvas::png(const QSizeF& size) const
{
    // The format without alpha makes the PNG opaque. Converting a null image gives a null image,
    // so the one check below covers both steps.
    const QImage image = picture(size).convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return data;
}
