/*
 * Loads a picture for a Qt Quick item and paints it scaled into the item's box. The setters that
 * choose the picture lead to one queued load, whose result comes back through setImage from the
 * thumbnail cache or from a pool thread. The setters for fill and radius only repaint the picture
 * already held. A generation number ties each result to the load that asked for it, so a late
 * answer cannot replace a newer picture.
 */
#include "files/FilePicture.h"

#include "files/ThumbnailCache.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

FilePicture::FilePicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FilePicture::setResourceId(const QString& id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit sourceChanged();
    reload();
}

void FilePicture::setKind(const QString& kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit sourceChanged();
    reload();
}

void FilePicture::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    reload();
}

void FilePicture::setThumbnail(bool on)
{
    if (on == m_thumbnail)
        return;
    m_thumbnail = on;
    emit sourceChanged();
    reload();
}

void FilePicture::setFill(bool on)
{
    if (on == m_fill)
        return;
    m_fill = on;
    emit looksChanged();
    update();
}

void FilePicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit looksChanged();
    update();
}

void FilePicture::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void FilePicture::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    reload();
}

void FilePicture::reload()
{
    // Several properties change together when a delegate is made: one load on the next turn.
    if (!isComponentComplete() || m_reloadQueued)
        return;
    m_reloadQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_reloadQueued = false;
        // Taken before the early return below, so a change to an empty source or a link also makes
        // the answers still under way stale.
        const quint64 generation = ++m_generation;
        // The old picture goes at once; otherwise the item would show the previous file until the
        // new one is decoded.
        m_image = QImage();
        update();
        const QString path = m_source.isLocalFile() ? m_source.toLocalFile() : QString();
        if (path.isEmpty() || m_kind == QLatin1String("link")) {
            setStatus(Status::None);
            return;
        }
        setStatus(Status::Loading);
        QPointer<FilePicture> self(this);
        if (m_thumbnail) {
            ThumbnailCache::shared().request({QUuid::fromString(m_id), m_kind, path}, this,
                                             [self, generation](const QImage& image) {
                                                 if (self)
                                                     self->setImage(image, generation);
                                             });
            return;
        }
        // The whole picture (a movie's first frame), no larger than a 4K screen needs.
        QThreadPool::globalInstance()->start([self, path, generation, kind = m_kind] {
            const QImage image = ThumbnailCache::make(kind, path, QSize(3840, 3840));
            // The item may be destroyed while the pool thread decodes, so the result is posted to
            // the application object and the guarded pointer is tested there, on the main thread.
            QMetaObject::invokeMethod(qApp, [self, image, generation] {
                if (self)
                    self->setImage(image, generation);
            }, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
}

void FilePicture::setImage(const QImage& image, quint64 generation)
{
    if (generation != m_generation)
        return;
    m_image = image;
    setStatus(image.isNull() ? Status::Failed : Status::Ready);
    update();
}

void FilePicture::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    const QSizeF picture = m_image.size();
    QRectF target;
    QRectF source(QPointF(0, 0), picture);
    if (m_fill) {
        // Aspect fill: the centre of the picture, cut to the item's shape.
        const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
        // The item's box measured in picture pixels. A 400x200 picture in a 100x100 box has scale
        // max(0.25, 0.5) = 0.5, so the cut is 200x200 and starts at x = (400 - 200) / 2 = 100.
        const QSizeF cut(box.width() / scale, box.height() / scale);
        source = QRectF(QPointF((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2), cut);
        target = box;
    } else {
        // The same picture fitted becomes 100x50 and sits at y = 25. The rounded clip below
        // follows this rectangle, not the item's box, so the corners of the picture itself are
        // round.
        const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image, source);
}
