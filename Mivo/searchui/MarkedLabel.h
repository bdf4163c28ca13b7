#pragma once
// A plain text drawn with some of its ranges marked: in semibold, or on a highlighter fill. The text is laid out
// as it is (never read as markup), wrapped to the item's width and cut after a number of lines with an
// ellipsis; the marks are UTF-16 ranges over it ({start, length}, as SearchRow gives them).
//
// Thread rule: GUI thread (a Qt Quick item).
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MarkedLabel : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList marks READ marks WRITE setMarks NOTIFY layoutChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY layoutChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY layoutChanged)
    // The marks' text colour, and their fill when `highlight` is set (else they are semibold).
    Q_PROPERTY(QColor markColor READ markColor WRITE setMarkColor NOTIFY layoutChanged)
    Q_PROPERTY(QColor markFill READ markFill WRITE setMarkFill NOTIFY layoutChanged)
    Q_PROPERTY(bool highlight READ highlight WRITE setHighlight NOTIFY layoutChanged)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY layoutChanged)
    // Extra points between lines.
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY layoutChanged)
    // Whether the text was cut.
    Q_PROPERTY(bool truncated READ truncated NOTIFY layoutChanged)

public:
    explicit MarkedLabel(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] QVariantList marks() const { return m_marks; }
    void setMarks(const QVariantList& marks);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] QColor markColor() const { return m_markColor; }
    void setMarkColor(const QColor& color);
    [[nodiscard]] QColor markFill() const { return m_markFill; }
    void setMarkFill(const QColor& color);
    [[nodiscard]] bool highlight() const { return m_highlight; }
    void setHighlight(bool on);
    [[nodiscard]] int maximumLineCount() const { return m_maxLines; }
    void setMaximumLineCount(int lines);
    [[nodiscard]] qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);
    [[nodiscard]] bool truncated() const { return m_truncated; }

signals:
    void layoutChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();
    [[nodiscard]] QList<QTextLayout::FormatRange> formats(qsizetype length) const;

    QString m_text;
    QVariantList m_marks;
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_markColor = Qt::black;
    QColor m_markFill = QColor(255, 226, 122);
    bool m_highlight = false;
    int m_maxLines = 0;
    qreal m_lineSpacing = 0;
    bool m_truncated = false;
    QString m_shown;
    std::unique_ptr<QTextLayout> m_layout;
};
