#pragma once
#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The origins section's share bar: one segment per part, side by side with 2-point gaps, each as wide as its share
// of the total (at least 2 points), clipped to a capsule. Drawn in software, so the round clip shows in every
// scene graph (the preview pictures use the software one).
//
// Thread rule: main thread only.
class ShareBarShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The parts' values, in drawing order, and their colours (one each).
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    // The value of the full width.
    Q_PROPERTY(double total READ total WRITE setTotal NOTIFY changed)
public:
    explicit ShareBarShape(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    [[nodiscard]] QVariantList values() const { return m_values; }
    void setValues(const QVariantList& values);
    [[nodiscard]] QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    [[nodiscard]] double total() const { return m_total; }
    void setTotal(double total);

signals:
    void changed();

private:
    QVariantList m_values;
    QVariantList m_colors;
    double m_total = 0;
};
