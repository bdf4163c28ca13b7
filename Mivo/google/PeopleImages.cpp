/*
 * Finds and caches a picture for an e-mail address without making the caller wait. image() answers
 * from m_cache or starts resolve(), which tries the address book, then a remembered Google picture
 * address, then the People client, and fetches addresses through download(). The result, found or
 * not, goes into m_cache and changed is emitted so that views call image() again. m_remote and
 * m_missAt hold what Google answered, and save() writes both to UserDefaults for the next run.
 */
#include "google/PeopleImages.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "google/GoogleAuth.h"
#include "google/GoogleHttp.h"
#include "google/GooglePeopleService.h"
#include "platform/AddressBook.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QPointer>
#include <QVariantMap>

namespace {
const QString urlsKey = QStringLiteral("mivo.people.photoURLs");
const QString missesKey = QStringLiteral("mivo.people.photoMissAt");
constexpr double missLifetimeSeconds = 1800;

double nowSeconds() { return double(TimeSource::shared().now().toMSecsSinceEpoch()) / 1000.0; }

QVariantMap mapAt(const UserDefaults& defaults, const QString& key)
{
    const QVariant v = defaults.value(key);
    // A missing entry or one of another type reads as an empty map.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// Image bytes into a picture, refusing sizes over `maxSide` before anything is decoded.
std::optional<QImage> decode(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // the allocation limit is the process's, set at start-up
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        return std::nullopt;
    QImage image = reader.read();
    // Not every image can tell its size before decoding, so the decoded picture is measured again.
    // With a limit of 4096, a side of 4096 passes and 4097 does not.
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;
    return image;
}
[[maybe_unused]] const bool peopleImagesKeysDeclared = StoredKeys::declare({urlsKey, missesKey});
} // namespace

// Options must carry defaults, which is used right here, and network, which download() uses; only
// the address book may be null.
PeopleImages::PeopleImages(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_authorized = m_options.addressBook && m_options.addressBook->authorized();
    const QVariantMap urls = mapAt(*m_options.defaults, urlsKey);
    const QVariantMap misses = mapAt(*m_options.defaults, missesKey);
    const double now = nowSeconds();
    for (auto it = urls.begin(); it != urls.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const QString url = it.value().toString();
        const QVariant at = misses.value(it.key());
        // An empty address stands for a miss and is loaded only while its time is recent: recorded
        // at 1000, it is kept at 2799 (1799 s old) and dropped at 2800.
        const bool freshMiss = at.canConvert<double>() && at.isValid() && now - at.toDouble() < missLifetimeSeconds;
        if (!url.isEmpty())
            m_remote[it.key()] = url;
        else if (freshMiss) {
            m_remote[it.key()] = QString();
            m_missAt[it.key()] = at.toDouble();
        }
    }
}

bool PeopleImages::googleAllowed() const { return google && google->contactsGranted(); }

std::optional<QImage> PeopleImages::image(const QString& email)
{
    const QString key = email.toLower();
    if (key.isEmpty())
        return std::nullopt;
    // An entry without a picture also answers here, so a person known to have none is not looked
    // up again until that entry is cleared.
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second;
    if (m_inFlight.count(key))
        return std::nullopt;
    // Marked before the coroutine starts, as it runs at once and may finish without suspending;
    // marking afterwards would leave the key in flight for good.
    m_inFlight.insert(key);
    [](QPointer<PeopleImages> self, QString key) -> QCoro::Task<> {
        std::optional<QImage> found = co_await self->resolve(key);
        if (!self)
            co_return;
        // Cache and in-flight mark are settled before the signal, because a view may call image()
        // from its handler.
        self->m_cache[key] = std::move(found);
        self->m_inFlight.erase(key);
        emit self->changed();
    }(this, key);
    return std::nullopt;
}

bool PeopleImages::missIsFresh(const QString& key, double now) const
{
    const auto at = m_missAt.find(key);
    return at != m_missAt.end() && now - at->second < missLifetimeSeconds;
}

QCoro::Task<std::optional<QImage>> PeopleImages::resolve(QString key)
{
    QPointer<PeopleImages> self(this);
    if (m_authorized && m_options.addressBook) {
        const std::optional<QByteArray> bytes = co_await m_options.addressBook->photoData(key);
        if (!self)
            co_return std::nullopt;
        // An address-book picture that cannot be decoded or is too large does not end the search;
        // Google is tried next.
        if (bytes)
            if (auto image = decode(*bytes, m_options.maxPictureSide))
                co_return image;
    }
    // A usable remembered address is downloaded without asking the People client again. A recent
    // miss ends the look-up; an expired one is forgotten and, like an unusable address, leads to a
    // new question.
    if (const auto it = m_remote.find(key); it != m_remote.end()) {
        if (!it->second.isEmpty()) {
            const QUrl url(it->second, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                co_return co_await download(url);
        } else if (missIsFresh(key, nowSeconds())) {
            co_return std::nullopt;
        } else {
            m_remote.erase(key);
        }
    }
    if (!googleAllowed()) {
        qCInfo(lcPhoto).noquote() << key + QStringLiteral(" — Google contacts not allowed");
        co_return std::nullopt;
    }
    const GooglePeopleService::PhotoAnswer answer = co_await google->photoURL(key);
    // When neither search replied, nothing is recorded as a miss, so an outage is not remembered
    // across runs.
    if (!self || !answer.succeeded)
        co_return std::nullopt;
    // The answer is saved before the download, so the address is kept even if fetching the picture
    // fails.
    m_remote[key] = answer.url ? answer.url->toString() : QString();
    if (answer.url)
        m_missAt.erase(key);
    else
        m_missAt[key] = nowSeconds();
    save();
    if (!answer.url)
        co_return std::nullopt;
    co_return co_await download(*answer.url);
}

QCoro::Task<std::optional<QImage>> PeopleImages::download(QUrl url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    const bool loopback = m_options.allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
                          QHostAddress(url.host()).isLoopback();
    if (!secure && !loopback)
        co_return std::nullopt;
    try {
        const GoogleHttp::Reply reply = co_await GoogleHttp::send(*m_options.network, QNetworkRequest(url),
                                                                  QByteArrayLiteral("GET"), {}, m_options.maxPictureBytes);
        if (!reply.ok())
            co_return std::nullopt;
        co_return decode(reply.body, m_options.maxPictureSide);
    } catch (...) {
        // Network errors end as "no picture", the same as a refused address or a failed reply.
        co_return std::nullopt;
    }
}

void PeopleImages::save()
{
    QVariantMap urls, misses;
    for (const auto& [key, url] : m_remote)
        urls.insert(key, url);
    for (const auto& [key, at] : m_missAt)
        misses.insert(key, at);
    m_options.defaults->setValue(urlsKey, urls);
    m_options.defaults->setValue(missesKey, misses);
}

void PeopleImages::retryMisses()
{
    // Misses sit in three places and must leave all of them: an empty m_cache entry would stop
    // image() from looking, and a recent m_remote one would stop resolve() from asking Google.
    for (auto it = m_remote.begin(); it != m_remote.end();)
        it = it->second.isEmpty() ? m_remote.erase(it) : std::next(it);
    m_missAt.clear();
    save();
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it->second ? std::next(it) : m_cache.erase(it);
    emit changed();
}

QCoro::Task<bool> PeopleImages::requestAccess()
{
    QPointer<PeopleImages> self(this);
    bool granted = false;
    if (m_options.addressBook)
        granted = co_await m_options.addressBook->requestAccess();
    if (!self)
        co_return false;
    // Read again rather than taken from granted, so authorizationChanged follows the address
    // book's actual state and fires only when it differs.
    const bool now = m_options.addressBook && m_options.addressBook->authorized();
    if (now != m_authorized) {
        m_authorized = now;
        emit authorizationChanged();
    }
    if (granted) {
        // Pictures are dropped as well as misses, since the address book now comes before Google.
        // m_remote stays, so known Google addresses are reused.
        m_cache.clear();
        emit changed();
    }
    co_return granted;
}

QString contactPhotoSource(bool authorized, bool googleAllowed)
{
    if (authorized && googleAllowed)
        return QStringLiteral("From this computer's address book, then your Google Contacts.");
    if (authorized)
        return QStringLiteral("From this computer's address book. Reconnect Google to also use your Google Contacts.");
    if (googleAllowed)
        return QStringLiteral("From your Google Contacts. Allow Contacts to also use this computer's address book.");
    return QStringLiteral("Allow Contacts to show real faces for the people you meet.");
}
