#pragma once
// A layout item for chips: its child items stand left to right at their implicit sizes, `spacing` apart, and
// wrap onto a new row when the next one would pass the item's width (FindTimeRules::flowRows). Rows share their
// top edge and are left-aligned. Its implicit height follows its width; its implicit width is its widest row
// when nothing limits it.
//
// Thread rule: main thread only.
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ChipFlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    // The gap between rows; negative (the default) uses `spacing`.
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY layoutChanged)
    // Rows of the last layout.
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)

public:
    explicit ChipFlow(QQuickItem* parent = nullptr);
    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    [[nodiscard]] qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);
    [[nodiscard]] int rowCount() const { return m_rows; }

signals:
    void layoutChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    void relayoutLater();
    void relayout();
    [[nodiscard]] QList<QQuickItem*> chips() const;

    qreal m_spacing = 6;
    qreal m_lineSpacing = -1;
    int m_rows = 0;
    bool m_pending = false;
};
