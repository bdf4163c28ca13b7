#pragma once
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The blurred shadow of a rounded rectangle, drawn in software so it shows in every scene graph (offscreen
// renders included). Laid over the shape it shadows with `anchors.fill: shape; anchors.margins: -extent`: the
// shape then sits `extent` inside the item on every side, moved by the offset, and the blur spills into the rest.
// It holds only the least picture that has both corners of each side, drawn as nine pieces whose middle column
// and row are stretched to the item's size, not a picture of the item's full size: a large card's shadow is some
// 0.3 MB, not 3 MB (a hidden item is drawn too), and a resize draws only that small picture again.
//
// Thread rule: main thread only (item properties); the picture is drawn while the scene graph syncs the item.
class BoxShadow : public QQuickItem {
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

    // The least picture of the shadow and the pixels of it kept at each side; the column and the row between
    // them are repeated to the full size.
    struct Patch {
        QImage image;
        QMargins border;
    };
    [[nodiscard]] static Patch patch(QSizeF shape, double extent, double radius, double blur, QPointF offset,
                                     const QColor& color, double scale);
    // The shadow of a `shape`-sized rounded rectangle, in an image of (shape + 2·extent) × scale pixels: the patch
    // stretched, as the scene graph draws it.
    [[nodiscard]] static QImage render(QSizeF shape, double extent, double radius, double blur, QPointF offset,
                                       const QColor& color, double scale);

signals:
    void changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // What the node's picture was drawn for: drawn again only when one of these changes.
    struct Drawn {
        QSizeF shape;
        double extent = 0, radius = 0, blur = 0, scale = 0;
        QPointF offset;
        QColor color;
        bool operator==(const Drawn&) const = default;
    };
    Drawn m_drawn;

    QColor m_color = QColor(0, 0, 0, 26);
    double m_radius = 0;
    double m_blur = 0;
    double m_offsetX = 0;
    double m_offsetY = 0;
};
