#include "searchui/MarkedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

MarkedLabel::MarkedLabel(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &MarkedLabel::layoutChanged, this, [this] { update(); });
}

void MarkedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void MarkedLabel::setMarks(const QVariantList& marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    relayout();
}

void MarkedLabel::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    relayout();
}

void MarkedLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit layoutChanged();
}

void MarkedLabel::setMarkColor(const QColor& color)
{
    if (color == m_markColor)
        return;
    m_markColor = color;
    emit layoutChanged();
}

void MarkedLabel::setMarkFill(const QColor& color)
{
    if (color == m_markFill)
        return;
    m_markFill = color;
    emit layoutChanged();
}

void MarkedLabel::setHighlight(bool on)
{
    if (on == m_highlight)
        return;
    m_highlight = on;
    relayout();
}

void MarkedLabel::setMaximumLineCount(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    relayout();
}

void MarkedLabel::setLineSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_lineSpacing))
        return;
    m_lineSpacing = spacing;
    relayout();
}

void MarkedLabel::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        relayout();
}

QList<QTextLayout::FormatRange> MarkedLabel::formats(qsizetype length) const
{
    QList<QTextLayout::FormatRange> out;
    for (const QVariant& mark : m_marks) {
        const QVariantMap m = mark.toMap();
        const qsizetype start = m.value(QStringLiteral("start")).toLongLong();
        const qsizetype count = m.value(QStringLiteral("length")).toLongLong();
        // Ranges past the shown text (cut, or given for another text) are left out.
        if (start < 0 || count <= 0 || start >= length)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(std::min(count, length - start));
        range.format.setForeground(m_markColor);
        if (m_highlight) {
            range.format.setBackground(m_markFill);
        } else {
            QFont bold = m_font;
            bold.setWeight(QFont::DemiBold);
            range.format.setFont(bold);
        }
        out.append(range);
    }
    return out;
}

void MarkedLabel::relayout()
{
    const qreal width = this->width() > 0 ? this->width() : 100000;
    QFontMetricsF metrics(m_font);
    auto build = [&](const QString& text) {
        auto layout = std::make_unique<QTextLayout>(text, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setFormats(formats(text.size()));
        layout->beginLayout();
        qreal y = 0;
        int lines = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + m_lineSpacing;
            ++lines;
        }
        layout->endLayout();
        return std::make_pair(std::move(layout), lines);
    };
    auto [layout, lines] = build(m_text);
    m_shown = m_text;
    m_truncated = false;
    if (m_maxLines > 0 && lines > m_maxLines) {
        // Keep what fits in the allowed lines, then an ellipsis; shorten until the ellipsis fits too.
        const QTextLine last = layout->lineAt(m_maxLines - 1);
        qsizetype cut = last.textStart() + last.textLength();
        for (;;) {
            QString candidate = m_text.left(cut).trimmed() + QChar(0x2026);
            auto [shorter, count] = build(candidate);
            if (count <= m_maxLines || cut <= 0) {
                layout = std::move(shorter);
                m_shown = candidate;
                break;
            }
            cut = std::max<qsizetype>(0, cut - std::max<qsizetype>(1, cut / 20));
        }
        m_truncated = true;
        lines = m_maxLines;
    }
    m_layout = std::move(layout);
    qreal height = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        height = m_layout->lineAt(i).y() + m_layout->lineAt(i).height();
    qreal natural = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        natural = std::max(natural, m_layout->lineAt(i).naturalTextWidth());
    setImplicitWidth(std::ceil(natural));
    setImplicitHeight(std::ceil(std::max(height, metrics.height())));
    emit layoutChanged();
}

void MarkedLabel::paint(QPainter* painter)
{
    if (!m_layout)
        return;
    painter->setPen(m_color);
    m_layout->draw(painter, QPointF(0, 0));
}
