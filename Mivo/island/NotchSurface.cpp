/*
 * Paints the island's background as one filled outline, repainting whenever a setter changes the
 * flare, the radius or the colour.
 */
#include "island/NotchSurface.h"

#include "island/NotchGeometry.h"

#include <QPainter>

NotchSurface::NotchSurface(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &NotchSurface::shapeChanged, this, [this] { update(); });
}

void NotchSurface::setFlare(double flare)
{
    if (flare == m_flare)
        return;
    m_flare = flare;
    emit shapeChanged();
}

void NotchSurface::setBottomRadius(double radius)
{
    if (radius == m_bottomRadius)
        return;
    m_bottomRadius = radius;
    emit shapeChanged();
}

void NotchSurface::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit shapeChanged();
}

void NotchSurface::paint(QPainter* painter)
{
    // Cut at 0 just as `islandOutline` does, so the body and its flares agree. With a width of 192
    // and a flare of 6 the body spans 6 to 186 and the tips touch 0 and 192.
    const double f = std::max(m_flare, 0.0);
    const QRectF body(f, 0, std::max(0.0, width() - 2 * f), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(islandOutline(body, f, m_bottomRadius), m_color);
}
