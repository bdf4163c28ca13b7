#pragma once
// A page (or picture) drawn with highlighter marks over it, the way a marker pen works on paper: each mark is
// multiplied with the page beneath, so the words under it stay as dark as they were and only the paper takes the
// colour. The page is drawn on white, stretched to the item (the view keeps its proportions), and clipped to
// rounded corners; its implicit size is the picture's. Each mark, given as fractions of the page ({x, y, width, height}, top-left origin), is drawn
// 4 points wider and 2 points taller than its words, centred on them, with corners rounded 2.
//
// Thread rule: GUI thread (a Qt Quick item).
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MarkedSheet : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY changed)
    Q_PROPERTY(QVariantList marks READ marks WRITE setMarks NOTIFY changed)
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit MarkedSheet(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image);
    [[nodiscard]] QVariantList marks() const { return m_marks; }
    void setMarks(const QVariantList& marks);
    [[nodiscard]] QColor markColor() const { return m_markColor; }
    void setMarkColor(const QColor& color);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // Where a mark of the page is drawn on a sheet of `size`.
    [[nodiscard]] static QRectF markRect(const QRectF& fraction, const QSizeF& size);
    // The page with its marks at `size` (what `paint` draws; also for tests).
    [[nodiscard]] QImage picture(const QSize& size) const;

signals:
    void changed();

private:
    void draw(QPainter& painter, const QSizeF& size) const;

    QImage m_image;
    QVariantList m_marks;
    QColor m_markColor = QColor(255, 226, 122);
    qreal m_radius = 4;
};
