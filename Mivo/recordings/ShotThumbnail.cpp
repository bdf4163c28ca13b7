/*
 * Loads a local picture for a Qt Quick item and paints a centred cut of it. A new address starts
 * the read and the cut on a pool thread, and the result comes back through the event loop to be
 * stored with its status. A generation number ties each result to the address that asked for it.
 */
#include "recordings/ShotThumbnail.h"

#include "platform/PictureFile.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

ShotThumbnail::ShotThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

QImage ShotThumbnail::crop(const QImage& picture, QSize frame)
{
    if (picture.isNull() || frame.isEmpty())
        return {};
    // The larger ratio fills the frame and the excess is cut evenly from both sides: for 448 × 252
    // into 112 × 72 it is 72/252, so the source is 392 × 252 starting at x = 28.
    const double w = std::max(1.0, double(picture.width()));
    const double h = std::max(1.0, double(picture.height()));
    const double scale = std::max(frame.width() / w, frame.height() / h);
    const QRectF source((picture.width() - frame.width() / scale) / 2, (picture.height() - frame.height() / scale) / 2,
                        frame.width() / scale, frame.height() / scale);
    QImage out(frame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(frame)), picture, source);
    return out;
}

void ShotThumbnail::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void ShotThumbnail::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void ShotThumbnail::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    // Raised before the local-file check, so a change to a non-local address also discards a read
    // still under way.
    const quint64 generation = ++m_generation;
    if (!source.isLocalFile()) {
        // No address: the row keeps what it shows.
        return;
    }
    setStatus(Status::Loading);
    QPointer<ShotThumbnail> self(this);
    QThreadPool::globalInstance()->start([self, path = source.toLocalFile(), generation] {
        // Read at most four times the frame, then cut.
        const QImage image = crop(PictureFile::read(path, QSize(448, 448)), QSize(112, 72));
        // Posted to the application object, so the item is tested and changed on the main thread
        // only; it may be gone by then.
        QMetaObject::invokeMethod(qApp, [self, image, generation] {
            if (!self || generation != self->m_generation)
                return;
            // Stored before the status changes, so handlers of statusChanged already find the new
            // picture.
            self->m_image = image;
            self->setStatus(image.isNull() ? Status::Failed : Status::Ready);
            self->update();
        }, Qt::QueuedConnection);
    });
}

void ShotThumbnail::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(box, m_image);
}
