#pragma once
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The blurred shadow of a rounded rectangle, drawn in software so it shows in every scene graph (offscreen
// renders included). Laid over the shape it shadows with `anchors.fill: shape; anchors.margins: -extent`: the
// shape then sits `extent` inside the item on every side, moved by the offset, and the blur spills into the rest.
//
// Thread rule: main thread only (item properties); painting happens on the render thread as Qt Quick decides.
class BoxShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(double extent READ extent NOTIFY changed)
public:
    explicit BoxShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& c);
    [[nodiscard]] double radius() const { return m_radius; }
    void setRadius(double r);
    [[nodiscard]] double blur() const { return m_blur; }
    void setBlur(double b);
    [[nodiscard]] double offsetX() const { return m_offsetX; }
    void setOffsetX(double x);
    [[nodiscard]] double offsetY() const { return m_offsetY; }
    void setOffsetY(double y);
    // Room around the shape for the blur and the offset.
    [[nodiscard]] double extent() const;

    // The shadow of a `shape`-sized rounded rectangle, in an image of (shape + 2·extent) × scale pixels.
    [[nodiscard]] static QImage render(QSizeF shape, double extent, double radius, double blur, QPointF offset,
                                       const QColor& color, double scale);

signals:
    void changed();

private:
    QColor m_color = QColor(0, 0, 0, 26);
    double m_radius = 0;
    double m_blur = 0;
    double m_offsetX = 0;
    double m_offsetY = 0;
};
