/*
 * Hands out Google Meet join addresses, from a link stored in advance if there is one, else by
 * asking the Meet API for a new space. createMeeting() puts simultaneous callers on one shared
 * run(), which takes the stored link or awaits createSpace(), then starts prewarm() in the
 * background to refill the store. Errors from createSpace() reach the callers of createMeeting(),
 * while prewarm() logs and drops them. The stored link lives in the UserDefaults that GoogleAuth
 * supplies.
 */
#include "google/MeetService.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "google/GoogleAuth.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QPointer>

namespace {
const QString warmLinkKey = QStringLiteral("mivo.warmLink");
constexpr qint64 warmLinkLifetimeSeconds = 604'800;
// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the zero of the stored "createdAt".
constexpr double referenceDateOffset = 978'307'200.0;
// The clock gives milliseconds since 1970: 978307260000 becomes 978307260.0 seconds, and less the
// offset 60.0, one minute into 2001.
double secondsSinceReferenceDate() { return double(TimeSource::shared().now().toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset; }
// Runs during static initialisation, so it must stay below warmLinkKey, which is initialised first
// because it comes first in this file.
[[maybe_unused]] const bool meetServiceKeysDeclared = StoredKeys::declare({warmLinkKey});
} // namespace

namespace WarmLinkCache {
std::optional<QString> peek(UserDefaults& defaults)
{
    const QVariant raw = defaults.value(warmLinkKey);
    if (!raw.isValid())
        return std::nullopt;
    std::optional<QString> url;
    double createdAt = 0;
    try {
        const QJsonObject o = GoogleHttp::object(raw.toByteArray());
        url = GoogleHttp::text(o, "url");
        const QJsonValue created = o.value(QLatin1String("createdAt"));
        // Both fields are required; a link whose age cannot be told counts as no link.
        if (!url || !created.isDouble())
            return std::nullopt;
        createdAt = created.toDouble();
    } catch (const GoogleHttp::DecodingError&) {
        return std::nullopt;
    }
    // An age of exactly 604800 seconds still passes; at 604801 the entry is removed and the caller
    // gets none.
    if (secondsSinceReferenceDate() - createdAt > double(warmLinkLifetimeSeconds)) {
        defaults.remove(warmLinkKey);
        return std::nullopt;
    }
    return url;
}

void store(UserDefaults& defaults, const QString& link)
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), link);
    o.insert(QStringLiteral("createdAt"), secondsSinceReferenceDate());
    defaults.setValue(warmLinkKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void clear(UserDefaults& defaults) { defaults.remove(warmLinkKey); }
} // namespace WarmLinkCache

MeetService::MeetService(GoogleAuth& auth, QObject* parent) : QObject(parent), m_auth(auth) {}

QCoro::Task<QString> MeetService::createMeeting()
{
    if (m_inFlight) {
        // A copy, because the caller that started the task resets m_inFlight when it ends,
        // possibly before this one resumes.
        const SharedTask<QString> joined = *m_inFlight;
        co_return co_await joined.wait();
    }
    const SharedTask<QString> task = SharedTask<QString>::start(run());
    m_inFlight = task;
    try {
        QString link = co_await task.wait();
        m_inFlight.reset();
        co_return link;
    } catch (...) {
        // Cleared on failure too, so the next call makes a fresh attempt instead of receiving the
        // old error.
        m_inFlight.reset();
        throw;
    }
}

QCoro::Task<QString> MeetService::run()
{
    if (const auto warm = WarmLinkCache::peek(m_auth.defaults())) {
        // Cleared before the refill starts: prewarm() returns at once while a link is stored, and
        // the same link would otherwise be handed out twice.
        WarmLinkCache::clear(m_auth.defaults());
        prewarmInBackground();
        co_return *warm;
    }
    QString link = co_await createSpace();
    prewarmInBackground();
    co_return link;
}

void MeetService::prewarmInBackground()
{
    // Not awaited: the caller has its link already.
    [](QPointer<MeetService> self) -> QCoro::Task<> {
        if (self)
            co_await self->prewarm();
    }(this);
}

QCoro::Task<> MeetService::prewarm()
{
    // peek() also drops an expired link, so one that is too old is replaced here.
    if (WarmLinkCache::peek(m_auth.defaults()))
        co_return;
    try {
        const QString link = co_await createSpace();
        WarmLinkCache::store(m_auth.defaults(), link);
    } catch (...) {
        // The next link is then made when it is asked for. The error's kind only: its text can quote Google's reply.
        qCInfo(lcGoogle).noquote()
            << QStringLiteral("no Meet link kept in advance — ") + GoogleHttp::failureKind(std::current_exception());
    }
}

QCoro::Task<QString> MeetService::createSpace()
{
    QNetworkRequest request(m_auth.config().meetSpacesEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const std::vector<int> retryOn{401, 403};
    const GoogleHttp::Reply reply = co_await m_auth.send(request, QByteArrayLiteral("POST"), QByteArrayLiteral("{}"), retryOn);
    if (!reply.ok())
        throw MivoError(readableError(reply.body, reply.status));
    const QJsonObject o = GoogleHttp::object(reply.body);
    const auto uri = GoogleHttp::text(o, "meetingUri");
    const auto code = GoogleHttp::text(o, "meetingCode");
    // The full address is preferred. With only a code, say "abc-defg-hij", the address is the
    // configured join root followed by it; an empty text counts as missing in both cases.
    if (uri && !uri->isEmpty())
        co_return *uri;
    if (code && !code->isEmpty())
        co_return m_auth.config().meetJoinRoot + *code;
    throw MivoError(QStringLiteral("Google Meet did not return a meeting URL."));
}

// Prefers the API's own words: {"error":{"message":"Denied"}} gives "Denied". A body without such
// a message, or one that cannot be decoded, gives "Google Meet returned 500." for status 500.
QString MeetService::readableError(const QByteArray& body, int status)
{
    try {
        const QJsonObject o = GoogleHttp::object(body);
        if (const auto error = GoogleHttp::child(o, "error"))
            if (const auto message = GoogleHttp::text(*error, "message"); message && !message->isEmpty())
                return *message;
    } catch (const GoogleHttp::DecodingError&) {
        qCInfo(lcGoogle).noquote()
            << QStringLiteral("Meet's error reply (HTTP %1) could not be read — it is reported by its status").arg(status);
    }
    // An empty message still gets a sentence.
    return QStringLiteral("Google Meet returned %1.").arg(status);
}
