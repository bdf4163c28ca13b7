#pragma once
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The island's background: its outline (`islandOutline`) filled with black so that it blends with the top of
// the screen. The item is 2·flare wider than the body it draws, which sits at its horizontal centre, so the flared
// top corners have room. The frosted glass of the other desktop's newest systems has no counterpart here: the
// surface is always the plain black island.
//
// Thread rule: main thread (painting on the scene graph's render thread, as Qt Quick does).
class NotchSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double flare READ flare WRITE setFlare NOTIFY shapeChanged)
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
public:
    explicit NotchSurface(QQuickItem* parent = nullptr);
    [[nodiscard]] double flare() const { return m_flare; }
    void setFlare(double flare);
    [[nodiscard]] double bottomRadius() const { return m_bottomRadius; }
    void setBottomRadius(double radius);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    double m_flare = 6;
    double m_bottomRadius = 10;
    QColor m_color = Qt::black;
};
