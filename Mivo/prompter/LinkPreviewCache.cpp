/*
 * Reads a web page's title and picture and keeps them in a cache that drops the least recently
 * used entry. metadata answers from the cache or adds the caller to the waiters of the fetch
 * already running for the same key. That fetch reads on a pool thread, returns through replied,
 * goes on from its page stage to its picture stage when the page names a picture, and ends in
 * done. done hands the result to finished, which stores it before calling the waiters. A failed
 * page is passed on as no entry and is not stored, so a later request tries again.
 */
#include "prompter/LinkPreviewCache.h"

#include "base/LogCategories.h"
#include "base/OutsideText.h"
#include "base/TimeSource.h"
#include "prep/SafeFetch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>

namespace {

// Tests the page's address and the picture's address alike, so a picture given as a "data:" or
// "file:" address is refused before any read.
bool webAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// One pass from left to right, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;",
// not "<". What is not recognised stays as written.
QString decodeEntities(QString text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype from = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        QString replacement = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.at(1).toLower() == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero, the surrogate range and values past the last Unicode code point are no
            // characters; they keep their written form, as does a number too large for toUInt.
            // "&#65;" and "&#x41;" both give "A".
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else {
            static const QHash<QString, QString> named{{QStringLiteral("amp"), QStringLiteral("&")},
                                                       {QStringLiteral("lt"), QStringLiteral("<")},
                                                       {QStringLiteral("gt"), QStringLiteral(">")},
                                                       {QStringLiteral("quot"), QStringLiteral("\"")},
                                                       {QStringLiteral("apos"), QStringLiteral("'")},
                                                       {QStringLiteral("nbsp"), QStringLiteral(" ")}};
            replacement = named.value(name.toLower(), replacement);
        }
        out += replacement;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString tidy(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Entities are decoded before the spaces are folded, so a line break written as "&#10;" is
    // folded too.
    return OutsideText::isolated(decodeEntities(text).replace(space, QStringLiteral(" ")).trimmed());
}

QByteArray charsetOf(const QByteArray& contentType)
{
    // The quote is optional, so charset="utf-8" and charset=utf-8 both give utf-8. No match gives
    // an empty result.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return charset.match(QString::fromLatin1(contentType)).captured(1).toLatin1();
}

} // namespace

// One page's fetch, then its picture's, each a guarded read on a worker thread: the host is resolved and only an
// address the policy allows (public ones) is connected, checked again once connected and at every redirect (web
// addresses only, a bounded number); the body is bounded, and the whole fetch ends at its deadline. Deletes itself
// after reporting; a read still running then reports to nobody.
class LinkPreviewCache::Fetch : public QObject {
public:
    Fetch(LinkPreviewCache* cache, QString key, const QUrl& url)
        : QObject(cache), m_cache(cache), m_key(std::move(key))
    {
        // The timer may outlive this object, so it holds a guarded pointer rather than a plain
        // one.
        QPointer<Fetch> self(this);
        // One deadline covers both stages. Each read has the same limit of its own, but a picture
        // read begun late is still cut off by this timer.
        m_deadline = TimeSource::shared().schedule(cache->m_options.timeoutMs, [self] {
            if (self)
                self->timedOut();
        });
        get(url);
    }
    ~Fetch() override { TimeSource::shared().cancel(m_deadline); }

private:
    enum class Stage { page, picture };

    void get(const QUrl& url)
    {
        if (!webAddress(url))
            return stageFailed();
        m_url = url;
        const Options& o = m_cache->m_options;
        SafeFetch::Limits limits;
        limits.idleMs = o.timeoutMs;
        limits.totalMs = o.timeoutMs;
        limits.maxBytes = o.maxBodyBytes + 1; // one more than kept tells a capped body
        limits.maxRedirects = o.maxRedirects;
        // No cookies are sent (none are kept) and nothing is cached.
        const QList<QPair<QByteArray, QByteArray>> headers{
            {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mivo link preview")},
            {QByteArrayLiteral("Accept"), m_stage == Stage::page ? QByteArrayLiteral("text/html,application/xhtml+xml,image/*;q=0.8")
                                                                 : QByteArrayLiteral("image/*")}};
        QPointer<Fetch> self(this);
        // The worker gets copies of the address, headers, policy and limits and touches no member;
        // it only carries the guarded pointer along.
        QThreadPool::globalInstance()->start([self, url, headers, policy = o.policy, limits] {
            std::optional<SafeFetch::Response> response;
            try {
                // A thrown FetchError leaves the response empty, which replied treats like a bad
                // status.
                response = SafeFetch::get(url, headers, policy, limits, webAddress, {});
            } catch (const FetchError& error) {
                qCInfo(lcPrompter).noquote() << QStringLiteral("link preview not read from %1 (%2)").arg(url.host(), error.detail());
            }
            // Posted to the application object because the fetch may be deleted while the read
            // runs. The pointer is tested only back on the application's thread, where the fetch
            // is deleted too.
            QMetaObject::invokeMethod(
                qApp, [self, response = std::move(response)] {
                    if (self)
                        self->replied(response);
                },
                Qt::QueuedConnection);
        });
    }

    void replied(const std::optional<SafeFetch::Response>& response)
    {
        // The deadline may have reported while this reply was on its way.
        if (m_reported)
            return;
        // A redirect left unfollowed (too many, not a web address, a refused address) reads nothing.
        if (!response || response->status < 200 || response->status >= 300)
            return stageFailed();
        QByteArray body = response->body;
        // Tested before the cut, since afterwards a body of exactly the limit and a longer one
        // look the same.
        const bool capped = body.size() > m_cache->m_options.maxBodyBytes;
        body.truncate(m_cache->m_options.maxBodyBytes);
        // A page's head is at its start: what arrived is read. A picture this large is left out.
        if (capped && m_stage == Stage::picture)
            return stageFailed();
        if (m_stage == Stage::page) {
            // The address is itself a picture: the entry gets an image and no title, and there is
            // no second stage.
            if (response->contentType.startsWith("image/")) {
                if (capped)
                    return stageFailed();
                m_entry.image = decode(body);
                return done(m_entry);
            }
            // The response's address is the base, so relative picture addresses resolve against
            // it.
            const PageFacts facts = readPage(body, response->contentType, response->url);
            m_entry.title = facts.title;
            if (facts.picture.isEmpty())
                return done(m_entry);
            // The stage has to change before get, which picks its Accept header by it, and so that
            // a failure from here on keeps the title.
            m_stage = Stage::picture;
            return get(facts.picture);
        }
        // Bytes that do not decode give a null image, and the entry is still reported with its
        // title.
        m_entry.image = decode(body);
        done(m_entry);
    }

    [[nodiscard]] QImage decode(const QByteArray& bytes) const
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size is asked for before the pixels are decoded, so an oversized picture is turned
        // down without the memory it would take. A format that cannot tell its size is turned down
        // too.
        const QSize size = reader.size();
        // The product is taken in 64 bits: 50000 by 50000 is 2500000000, more than a 32-bit int
        // holds.
        if (!size.isValid() || qint64(size.width()) * size.height() > m_cache->m_options.maxDecodedPixels)
            return {};
        const QSize box = m_cache->m_options.pictureBox;
        // Scales down only. With a box of 200 by 100, a picture of 400 by 400 is read at 100 by
        // 100, while one of 80 by 60 keeps its size.
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
        return reader.read();
    }

    void stageFailed()
    {
        // A page that could not be read gives nothing; a picture that could not be read leaves the title.
        if (m_stage == Stage::picture)
            return done(m_entry);
        done(std::nullopt);
    }

    void timedOut()
    {
        // The timer has fired, so its token is dropped and the destructor has no live one to
        // cancel.
        m_deadline = 0;
        qCInfo(lcPrompter).noquote() << QStringLiteral("link preview timed out for ") + m_url.host();
        stageFailed();
    }

    void done(const std::optional<Entry>& entry)
    {
        if (m_reported)
            return;
        // Set before reporting because deleteLater leaves the object alive for a while, and a
        // deadline or reply in that time must not report a second time.
        m_reported = true;
        LinkPreviewCache* cache = m_cache;
        const QString key = m_key;
        deleteLater();
        cache->finished(key, entry);
    }

    LinkPreviewCache* m_cache;
    QString m_key;
    QUrl m_url;
    Stage m_stage = Stage::page;
    bool m_reported = false;
    Entry m_entry;
    TimeSource::Token m_deadline = 0;
};

LinkPreviewCache::LinkPreviewCache() : LinkPreviewCache(Options{}) {}

LinkPreviewCache::LinkPreviewCache(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // At least one entry must fit: with 0, remember would drop the entry it had just added, and a
    // negative capacity would keep its loop going on an empty list.
    m_options.capacity = std::max(1, m_options.capacity);
}

// Waiters of a fetch still under way are dropped without a call.
LinkPreviewCache::~LinkPreviewCache()
{
    // The fetches are children; a read still running on its worker finds its fetch gone and reports to nobody.
    qDeleteAll(findChildren<Fetch*>(Qt::FindDirectChildrenOnly));
}

LinkPreviewCache& LinkPreviewCache::shared()
{
    static LinkPreviewCache* cache = new LinkPreviewCache(); // lives as long as the process
    return *cache;
}

// A plain look: it does not move the entry to the front, so it does not delay its removal.
std::optional<LinkPreviewCache::Entry> LinkPreviewCache::cached(const QUrl& url) const
{
    const auto it = m_entries.constFind(key(url));
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it->first;
}

void LinkPreviewCache::metadata(const QUrl& url, QObject* context, Done done)
{
    const QString k = key(url);
    QPointer<QObject> guard(context);
    auto known = m_entries.find(k);
    if (known != m_entries.end()) {
        // Moves the key to the front as the most recently used. splice relinks the list node, so
        // the iterator kept in the entry stays valid.
        m_order.splice(m_order.begin(), m_order, known->second);
        Entry entry = known->first;
        // Later, as a fetch would: a caller never sees its callback run inside its own call.
        QPointer<LinkPreviewCache> self(this);
        TimeSource::shared().schedule(0, [guard, done = std::move(done), entry] {
            if (guard)
                done(entry);
        });
        return;
    }
    // Read before the next line, which creates the map entry. Only the first caller for a key
    // starts a fetch; later ones wait for its result.
    const bool running = m_inFlight.contains(k);
    m_inFlight[k].push_back({guard, std::move(done)});
    if (!running)
        new Fetch(this, k, url);
}

void LinkPreviewCache::finished(const QString& key, const std::optional<Entry>& entry)
{
    // Taken out of the map before any callback runs, so a callback that asks for the same key
    // again does not join a fetch that has ended.
    std::vector<Waiter> waiters = m_inFlight.take(key);
    if (entry)
        remember(key, *entry);
    for (Waiter& w : waiters)
        if (w.context)
            w.done(entry);
}

// Front of the list is the newest key and back the next to go. The map and the list hold the same
// keys, so both must change together. With a capacity of 2, adding a, b and c in turn drops a.
void LinkPreviewCache::remember(const QString& key, const Entry& entry)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        it->first = entry;
        m_order.splice(m_order.begin(), m_order, it->second);
        return;
    }
    m_order.push_front(key);
    m_entries.insert(key, {entry, m_order.begin()});
    while (static_cast<int>(m_entries.size()) > m_options.capacity) {
        m_entries.remove(m_order.back());
        m_order.pop_back();
    }
}

LinkPreviewCache::PageFacts LinkPreviewCache::readPage(const QByteArray& html, const QByteArray& contentType, const QUrl& base)
{
    // The charset of the response header comes first, then one in a meta tag within the first 4096
    // bytes, then UTF-8. A name the decoder does not know falls back to UTF-8 as well.
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty()) {
        static const QRegularExpression meta(QStringLiteral("<meta[^>]+charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        // Latin-1 maps each byte to one character, so the tag can be searched for before the
        // encoding is known.
        charset = meta.match(QString::fromLatin1(html.left(4096))).captured(1).toLatin1();
    }
    QStringDecoder decoder(charset.isEmpty() ? QByteArrayLiteral("UTF-8") : charset);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(html);

    static const QRegularExpression tag(QStringLiteral("<meta\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    QHash<QString, QString> meta;
    auto tags = tag.globalMatch(text);
    while (tags.hasNext()) {
        const QString t = tags.next().captured(0);
        QString name, content;
        auto attrs = attribute.globalMatch(t);
        while (attrs.hasNext()) {
            const QRegularExpressionMatch a = attrs.next();
            const QString attr = a.captured(1).toLower();
            // Groups 3, 4 and 5 are the double-quoted, single-quoted and bare forms. Only one of
            // them matches and the rest are empty, so joining them gives the value.
            const QString value = a.captured(3) + a.captured(4) + a.captured(5);
            if (attr == QLatin1String("property") || attr == QLatin1String("name"))
                name = value.toLower();
            else if (attr == QLatin1String("content"))
                content = value;
        }
        // The first tag of a name wins. Names were lowercased above, so the lookups below use
        // lowercase keys.
        if (!name.isEmpty() && !meta.contains(name))
            meta.insert(name, content);
    }
    PageFacts facts;
    // In order of preference; a missing or blank value moves on to the next name, and the title
    // element is the last resort.
    for (const char* key : {"og:title", "twitter:title"}) {
        const QString value = tidy(meta.value(QLatin1String(key)));
        if (!value.isEmpty()) {
            facts.title = value;
            break;
        }
    }
    if (!facts.title) {
        // The match is lazy and lets the dot take line breaks, so a title over several lines is
        // found and ends at its first closing tag.
        static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = title.match(text);
        if (m.hasMatch())
            facts.title = tidy(m.captured(1));
    }
    for (const char* key : {"og:image", "og:image:url", "og:image:secure_url", "twitter:image"}) {
        // Entities are decoded because "&" in an address is often written "&amp;" in a page. tidy
        // is for text to be shown and is not used on an address.
        const QString value = decodeEntities(meta.value(QLatin1String(key))).trimmed();
        if (!value.isEmpty()) {
            // A relative value is completed from the page's address: cover.png on a page under
            // /news/ becomes /news/cover.png on the same host.
            facts.picture = base.resolved(QUrl(value));
            break;
        }
    }
    return facts;
}
