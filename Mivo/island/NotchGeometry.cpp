/*
 * Picks the screen the island hangs on, derives the notch and panel positions from that screen's
 * frame, and builds the outline path the island is filled with. `current` gathers the frames and
 * leaves the choice to `choose`, which needs no application and can be called with plain
 * rectangles.
 */
#include "island/NotchGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

NotchGeometry NotchGeometry::forScreen(const QRectF& frame)
{
    NotchGeometry g;
    g.screenFrame = frame;
    g.centerX = frame.center().x();
    return g;
}

NotchGeometry NotchGeometry::choose(const std::vector<QRectF>& screens, std::optional<std::size_t> primary,
                                    const std::optional<QRectF>& meetingWindow)
{
    if (screens.empty())
        return forScreen(QRectF(0, 0, 1440, 900));
    // `contains` counts the edges as inside, so a centre on the border shared by two screens goes
    // to the one listed first. A centre outside them all falls through to the primary screen.
    if (meetingWindow)
        for (const QRectF& s : screens)
            if (s.contains(meetingWindow->center()))
                return forScreen(s);
    if (primary && *primary < screens.size())
        return forScreen(screens[*primary]);
    return forScreen(screens.front());
}

NotchGeometry NotchGeometry::current(const std::optional<QRectF>& meetingWindow)
{
    std::vector<QRectF> frames;
    std::optional<std::size_t> primary;
    const QScreen* main = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        // The size before the append is the index this screen's frame is about to get.
        if (s == main)
            primary = frames.size();
        frames.emplace_back(s->geometry());
    }
    return choose(frames, primary, meetingWindow);
}

QRectF NotchGeometry::panelFrame() const
{
    // For a screen 1440 wide at the origin the left edge is 720 − 304 = 416.
    return {centerX - panelWidth / 2, screenFrame.top(), panelWidth, panelHeight};
}

QRectF NotchGeometry::toGlobal(const QRectF& panelRect) const
{
    return panelRect.translated(centerX - panelWidth / 2, screenFrame.top());
}

QPainterPath islandOutline(const QRectF& rect, double flare, double bottomRadius)
{
    const double f = std::max(flare, 0.0);
    // A body of 180 × 28 cuts a radius of 20 to 14, so the two bottom corners cannot overlap.
    const double r = std::max(0.0, std::min(rect.width() / 2, std::min(rect.height() / 2, bottomRadius)));
    constexpr double k = 0.5523; // the cubic factor of a quarter circle
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath p;
    // Runs from the left flare tip down the left side, along the bottom, up the right side and out
    // to the right tip; closing draws the top edge.
    p.moveTo(minX - f, minY);
    p.cubicTo(minX - f + k * f, minY, minX, minY + f - k * f, minX, minY + f);
    p.lineTo(minX, maxY - r);
    p.cubicTo(minX, maxY - r + k * r, minX + r - k * r, maxY, minX + r, maxY);
    p.lineTo(maxX - r, maxY);
    p.cubicTo(maxX - r + k * r, maxY, maxX, maxY - r + k * r, maxX, maxY - r);
    p.lineTo(maxX, minY + f);
    p.cubicTo(maxX, minY + f - k * f, maxX + f - k * f, minY, maxX + f, minY);
    p.closeSubpath();
    return p;
}
