#pragma once
// Small pictures of meeting files for the places that show files as tiles (file cards, screenshot rows, the
// editor's attachment previews, the island's media tiles): a picture's own pixels, a PDF's first page, a movie's
// first frame. Made once per resource id on worker threads, fitted into 320 × 320 points at the primary screen's
// scale, and kept in memory by id for the life of the process, within a budget (the least recently asked-for go
// first beyond it). A link, a
// missing or unreadable file or a kind without a picture gives none and is asked again next time.
//
// Basic usage (files/FilePicture.cpp):
//
//     ThumbnailCache::shared().request({resource->id(), resource->kindRaw(), path}, this,
//                                      [this](const QImage& picture) { ... });   // on the main thread
//
// Thread rule: `request`, `cached` and the budget on the main thread; the pictures are made on the cache's own
// pool. `picture` and `make` run on any thread.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <functional>
#include <list>
#include <vector>

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUuid id;
        QString kindRaw; // "image", "document", "video", "link", or any other text (made like a document)
        QString path;    // the local file; empty for a link or a missing address
    };

    static constexpr int side = 320;
    // Pictures whose decoded size would pass this are unreadable (a file that claims more than it holds).
    static constexpr qint64 decodeLimitBytes = 256ll * 1024 * 1024; // as PictureFile's

    explicit ThumbnailCache(qint64 budgetBytes = 96ll * 1024 * 1024, QObject* parent = nullptr);
    ~ThumbnailCache() override;
    static ThumbnailCache& shared();

    // The stored picture of the id, or a null one.
    [[nodiscard]] QImage cached(const QUuid& id);
    // Calls `done` on the main thread with the picture (null when none can be made), at once for a stored one,
    // unless `context` is gone by then.
    void request(const Request& request, QObject* context, std::function<void(const QImage&)> done);

    [[nodiscard]] qint64 bytes() const { return m_bytes; }
    [[nodiscard]] int count() const { return static_cast<int>(m_entries.size()); }
    // Waits for every picture being made, and forgets every picture (tests, benches).
    void waitForDone() { m_pool.waitForDone(); }
    void clear();

    // The thumbnail of a file by its kind, fitted into `box`; any thread.
    [[nodiscard]] static QImage make(const QString& kindRaw, const QString& path, QSize box = QSize(side, side));
    // A picture file decoded with the limit, scaled to fit `box` when given (empty: full size); any thread.
    [[nodiscard]] static QImage picture(const QString& path, QSize box = {});

private:
    struct Entry {
        QImage image;
        std::list<QUuid>::iterator use;
    };
    void store(const QUuid& id, const QImage& image);

    QThreadPool m_pool;
    qint64 m_budget;
    qint64 m_bytes = 0;
    QHash<QUuid, Entry> m_entries;
    std::list<QUuid> m_uses; // most recently asked-for at the front
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };
    QHash<QUuid, std::vector<Waiter>> m_waiting;
};
