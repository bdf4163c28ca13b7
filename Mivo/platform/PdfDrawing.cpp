#include "platform/PdfDrawing.h"

#include "platform/DocumentReaders.h"

#include <algorithm>
#include <cmath>

namespace PdfDrawing {

Part part(QSizeF points, double scale, QSize limit)
{
    if (!(points.width() > 0) || !(points.height() > 0) || !(scale > 0) || !std::isfinite(scale))
        return {};
    const double maxW = std::clamp(limit.width(), 1, maxSide);
    const double maxH = std::clamp(limit.height(), 1, maxSide);
    // The whole page fits when it is near the limit's shape; a strip keeps its shorter side at least a quarter of
    // its limit and is cut where its longer side runs past.
    const double whole = std::min(maxW / points.width(), maxH / points.height());
    const double shortSide = std::max(maxW / points.width(), maxH / points.height());
    scale = std::min(scale, std::max(whole, shortSide / 4));
    const double w = std::min(points.width(), maxW / scale);
    const double h = std::min(points.height(), maxH / scale);
    const QSize pixels(std::clamp(int(std::floor(w * scale)), 1, int(maxW)),
                       std::clamp(int(std::floor(h * scale)), 1, int(maxH)));
    // A side drawn whole is the page's own (marks placed on it stay where they were); a cut one ends at its pixels.
    const double drawnW = w < points.width() ? pixels.width() / scale : points.width();
    const double drawnH = h < points.height() ? pixels.height() / scale : points.height();
    return Part{scale, QRectF(0, 0, drawnW, drawnH), pixels};
}

double fitScale(QSizeF points, QSize box)
{
    if (!(points.width() > 0) || !(points.height() > 0) || box.isEmpty())
        return 0;
    const double across = box.width() / points.width(), down = box.height() / points.height();
    return std::max(std::min(across, down), std::max(across, down) / 4);
}

QImage draw(const PdfPage& page, double scale, QSize limit, QRectF* drawn)
{
    const Part p = part(page.size(), scale, limit);
    if (p.pixels.isEmpty())
        return {};
    const double dpi = 72.0 * p.scale;
    QImage image = page.draw(dpi, QRect(QPoint(0, 0), p.pixels));
    if (image.isNull())
        return {};
    if (drawn)
        *drawn = p.points;
    return image;
}

} // namespace PdfDrawing
