#pragma once
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickImageResponse;

// A picture scaled to fill its square (aspect kept, overflow cropped) and clipped to a circle, drawn in software
// so the round clip shows in every scene graph. Sources: "image://mivoremote/..." (the capped network loader),
// local files and resources. `status` follows Image's values: 0 none, 1 ready, 2 loading, 3 error.
//
// Thread rule: main thread only.
class CirclePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
public:
    explicit CirclePicture(QQuickItem* parent = nullptr);
    ~CirclePicture() override;
    void paint(QPainter* painter) override;

    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    [[nodiscard]] int status() const { return m_status; }
    // Shows an already decoded picture (tests, fixtures).
    void setImage(const QImage& image);

signals:
    void sourceChanged();
    void statusChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void setStatus(int status);
    QUrl m_source;
    QImage m_image;
    int m_status = 0;
    QPointer<QQuickImageResponse> m_response;
};
