#pragma once
// A screenshot row's thumbnail: the picture file read off the main thread (with the decode limit) and cut to the
// row's 112 × 72 pixel frame (an aspect-fill centre crop, twice the 56 × 36 points shown), drawn inside a rounded
// clip. Loaded once per address while the row exists; not shared with other views.
//
// Thread rule: main thread (a Qt Quick item); the file is read on a pool thread.
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ShotThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status { None, Loading, Ready, Failed };
    Q_ENUM(Status)
    explicit ShotThumbnail(QQuickItem* parent = nullptr);
    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] Status status() const { return m_status; }
    void paint(QPainter* painter) override;

    // The picture cut to fill `frame` (its centre), each side of the source counted as at least 1.
    [[nodiscard]] static QImage crop(const QImage& picture, QSize frame);

signals:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

private:
    void setStatus(Status status);
    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Status::None;
    QImage m_image;
    quint64 m_generation = 0;
};
