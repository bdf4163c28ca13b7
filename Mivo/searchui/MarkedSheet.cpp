#include "searchui/MarkedSheet.h"

#include <QPainter>
#include <QPainterPath>

MarkedSheet::MarkedSheet(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &MarkedSheet::changed, this, [this] { update(); });
}

void MarkedSheet::setImage(const QImage& image)
{
    m_image = image;
    setImplicitSize(image.width(), image.height());
    emit changed();
}

void MarkedSheet::setMarks(const QVariantList& marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    emit changed();
}

void MarkedSheet::setMarkColor(const QColor& color)
{
    if (color == m_markColor)
        return;
    m_markColor = color;
    emit changed();
}

void MarkedSheet::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit changed();
}

QRectF MarkedSheet::markRect(const QRectF& f, const QSizeF& size)
{
    const qreal w = f.width() * size.width() + 4;
    const qreal h = f.height() * size.height() + 2;
    const QPointF centre((f.x() + f.width() / 2) * size.width(), (f.y() + f.height() / 2) * size.height());
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

void MarkedSheet::draw(QPainter& painter, const QSizeF& size) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), size), m_radius, m_radius);
    painter.setClipPath(corners);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!m_image.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), size), m_image);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_markColor);
    for (const QVariant& value : m_marks) {
        const QVariantMap m = value.toMap();
        const QRectF f(m.value(QStringLiteral("x")).toReal(), m.value(QStringLiteral("y")).toReal(),
                       m.value(QStringLiteral("width")).toReal(), m.value(QStringLiteral("height")).toReal());
        painter.drawRoundedRect(markRect(f, size), 2, 2);
    }
}

void MarkedSheet::paint(QPainter* painter)
{
    draw(*painter, size());
}

QImage MarkedSheet::picture(const QSize& size) const
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QSizeF(size));
    return out;
}
