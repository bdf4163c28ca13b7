#pragma once
// A meeting file drawn as a picture: its thumbnail from the shared cache (tiles), or the whole picture decoded
// off the main thread with the decode limit (the viewer). Filled (cropped to the item) or fitted, inside an
// optional rounded clip. `status` says whether there is anything to draw; the view shows its glyph, spinner or
// placeholder otherwise.
//
// Thread rule: main thread (a Qt Quick item); decoding runs on the thumbnail cache's workers or a pool thread.
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class FilePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The resource's id text (the cache's key), its kind raw text and its file's address.
    Q_PROPERTY(QString resourceId READ resourceId WRITE setResourceId NOTIFY sourceChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY sourceChanged)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // True: the cache's thumbnail; false: the whole picture, fitted into the item.
    Q_PROPERTY(bool thumbnail READ thumbnail WRITE setThumbnail NOTIFY sourceChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY looksChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY looksChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Status { None, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit FilePicture(QQuickItem* parent = nullptr);

    [[nodiscard]] QString resourceId() const { return m_id; }
    void setResourceId(const QString& id);
    [[nodiscard]] QString kind() const { return m_kind; }
    void setKind(const QString& kind);
    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    [[nodiscard]] bool thumbnail() const { return m_thumbnail; }
    void setThumbnail(bool on);
    [[nodiscard]] bool fill() const { return m_fill; }
    void setFill(bool on);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] Status status() const { return m_status; }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void looksChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void reload();
    void setStatus(Status status);
    void setImage(const QImage& image, quint64 generation);

    QString m_id;
    QString m_kind;
    QUrl m_source;
    bool m_thumbnail = true;
    bool m_fill = true;
    qreal m_radius = 0;
    Status m_status = Status::None;
    QImage m_image;
    quint64 m_generation = 0;
    bool m_reloadQueued = false;
};
