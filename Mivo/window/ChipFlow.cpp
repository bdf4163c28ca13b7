/*
 * Places the visible child items in wrapped rows, leaving the arithmetic to FindTimeRules. A chip
 * that is added, removed, shown, hidden or resized, a new width and a changed gap all lead to
 * relayout(), which measures the chips, positions them and then publishes the implicit size and
 * row count.
 */
#include "window/ChipFlow.h"

#include "window/FindTimeRules.h"

#include <QTimer>

ChipFlow::ChipFlow(QQuickItem* parent) : QQuickItem(parent) {}

void ChipFlow::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    relayout();
}

void ChipFlow::setLineSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_lineSpacing))
        return;
    m_lineSpacing = spacing;
    relayout();
}

QList<QQuickItem*> ChipFlow::chips() const
{
    QList<QQuickItem*> out;
    // A Repeater is itself a child item beside the chips it makes, so it is left out by class
    // name. Hidden chips take up no room.
    for (QQuickItem* child : childItems())
        if (!child->inherits("QQuickRepeater") && child->isVisible())
            out << child;
    return out;
}

void ChipFlow::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &ChipFlow::relayoutLater);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &ChipFlow::relayoutLater);
        connect(data.item, &QQuickItem::visibleChanged, this, &ChipFlow::relayoutLater);
        relayout();
    } else if (change == ItemChildRemovedChange && data.item) {
        // A chip moved to another parent must no longer trigger this layout.
        disconnect(data.item, nullptr, this, nullptr);
        relayout();
    }
}

void ChipFlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width decides where rows break. The height follows from the layout through the
    // implicit height, so reacting to it would lay out again for nothing.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        relayout();
}

void ChipFlow::componentComplete()
{
    QQuickItem::componentComplete();
    relayout();
}

void ChipFlow::relayoutLater()
{
    // Several chips change their size in one turn; one layout after them is enough, but the sizes must be right
    // before the next frame, so the layout runs at once as well when nothing is pending.
    relayout();
}

void ChipFlow::relayout()
{
    const QList<QQuickItem*> items = chips();
    std::vector<QSizeF> sizes;
    sizes.reserve(items.size());
    for (QQuickItem* item : items)
        sizes.emplace_back(item->implicitWidth(), item->implicitHeight());
    const std::optional<double> lines = m_lineSpacing < 0 ? std::nullopt : std::optional<double>(m_lineSpacing);
    // Without an explicit width the item takes its implicit width, which this method sets. Using
    // that as the limit would make the layout depend on its own last result.
    const bool limited = widthValid() && width() > 0;
    const std::vector<QPointF> at = FindTimeRules::flowPlacement(sizes, m_spacing, lines,
                                                                 limited ? width() : std::numeric_limits<double>::infinity());
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setPosition(at[i]);
        items[i]->setSize(sizes[i]);
    }
    // The natural width ignores the limit, the height respects it. Three chips of 50 by 20 with
    // gaps of 6 in a width of 120 give an implicit width of 162 and, on two rows, a height of 46.
    const QSizeF natural = FindTimeRules::flowSize(sizes, m_spacing, lines, std::nullopt);
    const QSizeF fitted = FindTimeRules::flowSize(sizes, m_spacing, lines, limited ? std::optional<double>(width()) : std::nullopt);
    setImplicitWidth(natural.width());
    setImplicitHeight(fitted.height());
    // flowRows() returns one empty row for no items, so zero is set by hand.
    const int rows = sizes.empty() ? 0 : static_cast<int>(
        FindTimeRules::flowRows(sizes, m_spacing, limited ? width() : std::numeric_limits<double>::infinity()).size());
    if (rows != m_rows) {
        m_rows = rows;
    }
    emit layoutChanged();
}
