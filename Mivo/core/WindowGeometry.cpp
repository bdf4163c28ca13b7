/*
 * Turns the screen, notch and page rectangles it is handed into window frames, flight targets and
 * shader inputs, and picks the main window out of a list. Nothing is stored between calls, so
 * results depend on the arguments alone. For a flight, the aspect from flightAspect feeds
 * flightTarget, whose answer is relative to the notch's screen, as toPanel's is. Genie and PDF
 * page coordinates count y upwards, so genieUniforms and pageToView flip that axis.
 */
#include "core/WindowGeometry.h"

#include "island/GenieRenderer.h"

#include <algorithm>

namespace WindowGeometry {

QRectF tourDocumentPlannedFrame(const QRectF& visible)
{
    // The cap takes over above a visible height of about 892: 800 gives 592 by 473.6, 1000 gives
    // 660 by 528.
    const double height = std::min(0.74 * visible.height(), 660.0);
    const double width = 0.8 * height;
    const double x = visible.center().x() - width / 2;
    // 20 points below the centre: downwards is +y here.
    const double y = visible.center().y() - height / 2 + 20;
    return {x, y, width, height};
}

QRectF toPanel(const QRectF& rect, const QRectF& screenFrame)
{
    return {rect.x() - screenFrame.x(), rect.y() - screenFrame.y(), rect.width(), rect.height()};
}

bool usableFlightRect(const QRectF& rect) { return rect.width() > 1 && rect.height() > 1; }

double flightAspect(const QSizeF& size) { return size.width() / (size.height() <= 1 ? 1.0 : size.height()); }

QRectF flightTarget(const Notch& notch, double aspect, bool islandExpanded)
{
    const double cw = 0.6 * notch.width;
    const double ch = 0.72 * notch.height;
    double w, h;
    // The tighter limit decides. For a 200 by 32 notch the box is 120 by 23.04: aspect 1.5 is
    // bound by height (34.56 by 23.04), aspect 8 by width (120 by 15). An aspect of 0 takes the
    // other branch, so it is never divided by.
    if (cw < ch * aspect) {
        w = cw;
        h = cw / aspect;
    } else {
        w = ch * aspect;
        h = ch;
    }
    const double cx = notch.centerX - notch.screenFrame.x();
    const double cy = islandExpanded ? notch.height : (notch.height + 14) / 2;
    return {cx - w / 2, cy - h / 2, w, h};
}

GenieUniforms genieUniforms(const Notch& notch, const QRectF& rect)
{
    const QRectF& f = notch.screenFrame;
    GenieUniforms u;
    u.viewSize = f.size();
    // Bottom-left origin: distances are measured up from the screen's bottom edge.
    u.pageOrigin = QPointF(rect.left() - f.left(), f.bottom() - rect.bottom());
    u.pageSize = rect.size();
    u.mouth = QPointF(notch.centerX - f.left(), f.height() - notch.height / 2);
    u.mouthWidth = 0.6 * notch.width;
    u.t = 0;
    return u;
}

double genieDuration(const QString& slowMotion) { return GenieRenderer::runSeconds(slowMotion.toUtf8()); }

std::optional<QRectF> pageToView(const QRectF& pageRect, const QRectF& pageBox, const QRectF& viewRect)
{
    if (pageBox.width() <= 0 || pageBox.height() <= 0 || viewRect.width() <= 0 || viewRect.height() <= 0)
        return std::nullopt;
    // The smaller ratio keeps the whole page visible; the offsets split the spare room evenly. A
    // 600 by 800 page in a 300 by 600 view gets scale 0.5 and 100 points above and below.
    const double scale = std::min(viewRect.width() / pageBox.width(), viewRect.height() / pageBox.height());
    const double offsetX = viewRect.x() + (viewRect.width() - pageBox.width() * scale) / 2;
    const double offsetY = viewRect.y() + (viewRect.height() - pageBox.height() * scale) / 2;
    // Page y grows upwards from the box's bottom; view y grows downwards from its top.
    const double x = offsetX + (pageRect.x() - pageBox.x()) * scale;
    // Measures from the page's top edge down to the rectangle's top edge. In that example, a
    // rectangle at y 700 and 50 high lands at 100 + (800 - 750) * 0.5 = 125.
    const double y = offsetY + (pageBox.y() + pageBox.height() - (pageRect.y() + pageRect.height())) * scale;
    return QRectF(x, y, pageRect.width() * scale, pageRect.height() * scale);
}

std::optional<std::size_t> mainWindowIndex(const std::vector<WindowFacts>& windows)
{
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const WindowFacts& w = windows[i];
        if (w.isPanel || !w.canBecomeMain)
            continue;
        if (w.identifier.startsWith(QLatin1String("main")) || w.title == QLatin1String("Mivo"))
            return i;
    }
    return std::nullopt;
}

} // namespace WindowGeometry

namespace WindowGeometry {
QSizeF fillWithoutMeasuring(std::optional<double> proposedWidth, std::optional<double> proposedHeight,
                            const QSizeF& minimum, const QSizeF& ideal)
{
    // The minimum also wins over a smaller ideal size, not just over a small proposal.
    return {std::max(minimum.width(), proposedWidth.value_or(ideal.width())),
            std::max(minimum.height(), proposedHeight.value_or(ideal.height()))};
}
} // namespace WindowGeometry
