/*
 * Each setter stores its value and emits changed only when it differs; the constructor ties that
 * signal to update(), so paint() later works out the widths afresh from all three properties.
 */
#include "owner/ShareBarShape.h"

#include "owner/DashboardSections.h"

#include <QPainter>
#include <QPainterPath>

ShareBarShape::ShareBarShape(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ShareBarShape::changed, this, [this] { update(); });
}

void ShareBarShape::setValues(const QVariantList& values)
{
    if (values == m_values)
        return;
    m_values = values;
    emit changed();
}

void ShareBarShape::setColors(const QVariantList& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    emit changed();
}

void ShareBarShape::setTotal(double total)
{
    if (total == m_total)
        return;
    m_total = total;
    emit changed();
}

void ShareBarShape::paint(QPainter* painter)
{
    std::vector<double> values;
    for (const QVariant& v : m_values)
        values.push_back(v.toDouble());
    const std::vector<double> widths = Dashboard::shareBarWidths(values, m_total, width());
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, width(), height()), height() / 2, height() / 2);
    // Set before the fills, so the plain rectangles at both ends come out rounded.
    painter->setClipPath(capsule);
    painter->setPen(Qt::NoPen);
    double x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // Values and colours are set separately, so the colours can be fewer for a while; parts
        // beyond them are drawn gray.
        const QColor color = i < size_t(m_colors.size()) ? m_colors.at(qsizetype(i)).value<QColor>() : QColor(Qt::gray);
        painter->fillRect(QRectF(x, 0, widths[i], height()), color);
        // Widths 50 and 30 start at 0 and 52.
        x += widths[i] + 2;
    }
}
