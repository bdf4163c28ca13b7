#include "files/ThumbnailCache.h"

#include "platform/FfmpegFrames.h"
#include "platform/PdfThumbnail.h"
#include "platform/PictureFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QImageReader>
#include <QMetaObject>
#include <QRunnable>

#include <algorithm>
#include <exception>

ThumbnailCache::ThumbnailCache(qint64 budgetBytes, QObject* parent) : QObject(parent), m_budget(budgetBytes)
{
    // Thumbnails never compete with the call: two low-priority workers.
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailCache::~ThumbnailCache() { m_pool.waitForDone(); }

ThumbnailCache& ThumbnailCache::shared()
{
    static ThumbnailCache* cache = [] {
        auto* made = new ThumbnailCache; // kept until the process ends
        // Its workers must be done before the process's exit handlers run: the readers they call (PDF pages in a
        // module opened on first use) have globals torn down there, in any order with this cache. Pictures not
        // begun are dropped; the one being made is finished.
        qAddPostRoutine([] {
            shared().m_pool.clear();
            shared().m_pool.waitForDone();
        });
        return made;
    }();
    return *cache;
}

void ThumbnailCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
}

QImage ThumbnailCache::cached(const QUuid& id)
{
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return {};
    m_uses.splice(m_uses.begin(), m_uses, found->use);
    return found->image;
}

void ThumbnailCache::store(const QUuid& id, const QImage& image)
{
    if (auto old = m_entries.find(id); old != m_entries.end()) {
        m_bytes -= old->image.sizeInBytes();
        m_uses.erase(old->use);
        m_entries.erase(old);
    }
    m_uses.push_front(id);
    m_entries.insert(id, Entry{image, m_uses.begin()});
    m_bytes += image.sizeInBytes();
    while (m_bytes > m_budget && m_uses.size() > 1) {
        const QUuid last = m_uses.back();
        m_uses.pop_back();
        auto gone = m_entries.find(last);
        m_bytes -= gone->image.sizeInBytes();
        m_entries.erase(gone);
    }
}

void ThumbnailCache::request(const Request& request, QObject* context, std::function<void(const QImage&)> done)
{
    if (const QImage stored = cached(request.id); !stored.isNull()) {
        done(stored);
        return;
    }
    if (request.kindRaw == QLatin1String("link") || request.path.isEmpty()) {
        done({});
        return;
    }
    auto& waiters = m_waiting[request.id];
    waiters.push_back({context, std::move(done)});
    if (waiters.size() > 1)
        return; // already being made
    // Fitted at `side` points at the screen's scale: sharp on a high-density screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int pixels = qRound(side * (screen ? std::max<qreal>(1, screen->devicePixelRatio()) : 1.0));
    QPointer<ThumbnailCache> self(this);
    m_pool.start([self, request, pixels] {
        const QImage image = make(request.kindRaw, request.path, QSize(pixels, pixels));
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, id = request.id, image] {
            if (!self)
                return;
            if (!image.isNull())
                self->store(id, image);
            const std::vector<Waiter> waiters = self->m_waiting.take(id);
            for (const Waiter& w : waiters)
                if (w.context)
                    w.done(image);
        }, Qt::QueuedConnection);
    });
}

QImage ThumbnailCache::picture(const QString& path, QSize box) { return PictureFile::read(path, box, decodeLimitBytes); }

QImage ThumbnailCache::make(const QString& kindRaw, const QString& path, QSize box)
{
    if (kindRaw == QLatin1String("link") || path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImage image;
    if (kindRaw == QLatin1String("image")) {
        image = picture(path, box);
    } else if (kindRaw == QLatin1String("video")) {
        try {
            FfmpegFrames frames(path);
            image = frames.frame(0, box).image;
        } catch (const std::exception&) {
            return {};
        }
    } else if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        image = PdfThumbnail::firstPage(path, box);
    } else {
        // Any other document: a picture file stored as a document still shows; office files keep their glyph.
        image = picture(path, box);
    }
    if (image.isNull())
        return {};
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}
