#pragma once
#include "prep/SafeFetch.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>


// The titles and pictures of linked pages, for the preview cards of link marks: fetched once per address and kept
// for the life of the process (the least recently used go first once `capacity` addresses are known). However many
// cards ask for one address together, one fetch runs and every one of them gets its result; a fetch that found
// nothing is not remembered, so a later request tries again.
//
// A fetch reads the page over http or https only (a redirect too, at most `maxRedirects` of them) from public
// addresses only, checked at connect, at every redirect and for the picture (as meeting preparation reads pages),
// on a worker thread; it sends and keeps no cookies, reads at most `maxBodyBytes` of a page or a picture, gives up after `timeoutMs`, and decodes a
// picture only when its size is known and modest, scaled down to `pictureBox`. The page's title is its "og:title"
// (or "twitter:title"), else its <title>; its picture is its "og:image" (or "twitter:image"); an address that
// answers with a picture is its own picture.
//
// Basic usage (a preview card):
//
//     LinkPreviewCache::shared().metadata(url, card, [card](const std::optional<LinkPreviewCache::Entry>& e) {
//         if (e && e->title) card->setTitle(*e->title);
//     });
//
// Thread rule: main thread only; `done` runs on the main thread, never before `metadata` returns, and not at all
// once `context` is gone.
class LinkPreviewCache : public QObject {
    Q_OBJECT
public:
    struct Entry {
        std::optional<QString> title;
        QImage image;
    };
    struct Options {
        int timeoutMs = 6000;
        qint64 maxBodyBytes = 1 << 20;
        int maxRedirects = 5;
        int capacity = 256;
        // The largest picture kept (scaled down to fit), and the largest one decoded at all (in pixels).
        QSize pictureBox{960, 512};
        qint64 maxDecodedPixels = 40'000'000;
        // Which addresses and ports may be read: public ones on 80 and 443 unless a test lets its server through.
        FetchPolicy policy;
    };
    using Done = std::function<void(const std::optional<Entry>&)>;

    LinkPreviewCache();
    explicit LinkPreviewCache(Options options, QObject* parent = nullptr);
    ~LinkPreviewCache() override;

    // The process's one cache, made on first use.
    static LinkPreviewCache& shared();

    void metadata(const QUrl& url, QObject* context, Done done);
    // What is known of the address, without fetching.
    [[nodiscard]] std::optional<Entry> cached(const QUrl& url) const;
    [[nodiscard]] bool fetching(const QUrl& url) const { return m_inFlight.contains(key(url)); }
    [[nodiscard]] int knownCount() const { return static_cast<int>(m_entries.size()); }

    // The preview of one page's HTML (its title and picture address, made absolute against `base`).
    struct PageFacts {
        std::optional<QString> title;
        QUrl picture;
    };
    [[nodiscard]] static PageFacts readPage(const QByteArray& html, const QByteArray& contentType, const QUrl& base);

private:
    class Fetch;
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    [[nodiscard]] static QString key(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }
    void finished(const QString& key, const std::optional<Entry>& entry);
    void remember(const QString& key, const Entry& entry);

    Options m_options;
    // Known entries, and their keys from the most recently used to the least.
    std::list<QString> m_order;
    QHash<QString, std::pair<Entry, std::list<QString>::iterator>> m_entries;
    QHash<QString, std::vector<Waiter>> m_inFlight;
};
