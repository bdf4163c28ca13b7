/*
 * Carries one request to its reply and turns JSON bodies into typed values, throwing where data is
 * cut or has the wrong form. A client encodes its parameters with form or withQuery, awaits send,
 * judges the status itself, then gives the body to object and picks members with the typed
 * readers. NetworkError stands for a failed transfer and DecodingError for a body of the wrong
 * form, so callers can tell them apart.
 */
#include "google/GoogleHttp.h"

#include "base/MivoError.h"
#include "base/TimeSource.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

namespace GoogleHttp {

QCoro::Task<Reply> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, QByteArray body,
                        qint64 maxBody)
{
    request.setTransferTimeout(60'000);
    // Deletion waits for the event loop because this coroutine can be resumed from inside the
    // reply's own finished signal, where deleting the sender at once would break the emission. The
    // deleter also runs when a throw below leaves the function.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.sendCustomRequest(request, verb, body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    bool tooLong = false;
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBody, &tooLong](qint64 received, qint64) {
        if (received > maxBody && !tooLong) {
            // The flag is set before abort(), which can emit signals before it returns: the code
            // woken by finished must already see it, and a further progress signal must not abort
            // twice.
            tooLong = true;
            raw->abort();
        }
    });
    // A reply that has already finished will not emit finished again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Tested before the general error check, since an aborted reply also carries an error and
    // would otherwise be reported as a mere cancellation.
    if (tooLong)
        throw NetworkError(QStringLiteral("The reply was larger than %1 bytes.").arg(maxBody));
    // A transport failure after the status line (the server died mid-reply, the time-out struck during the
    // body) leaves a cut body: that is a failed request, never a reply to read. HTTP errors (content, protocol
    // and server error codes) come with their whole body and stay replies.
    const QNetworkReply::NetworkError error = reply->error();
    // The range takes in the connection and proxy errors and stops before the content errors. A
    // 404 comes as ContentNotFoundError, which lies above it, and so is returned as a reply with
    // status 404.
    const bool transportFailed = error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ContentAccessDenied;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transportFailed || (!status.isValid() && error != QNetworkReply::NoError))
        throw NetworkError(reply->errorString());
    co_return Reply{status.isValid() ? status.toInt() : 0, reply->readAll()};
}

QByteArray encode(const QString& text) { return QUrl::toPercentEncoding(text); }

QByteArray form(const Pairs& pairs)
{
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        if (!out.isEmpty())
            out += '&';
        // Encoding both sides keeps '&' and '=' free as separators: the pair "q", "a&b" becomes
        // "q=a%26b".
        out += encode(key) + '=' + encode(value);
    }
    return out;
}

QUrl withQuery(QUrl url, const Pairs& pairs)
{
    url.setQuery(QString::fromLatin1(form(pairs)), QUrl::StrictMode);
    return url;
}

QJsonObject object(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodingError();
    return doc.object();
}

namespace {
// The member under `key` when it is present and not null (else an undefined value); a present member that fails
// `isType` is a DecodingError.
QJsonValue present(const QJsonObject& o, const char* key, bool (QJsonValue::*isType)() const)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Null is turned into undefined before the type test, which it would fail, so the readers
    // treat null and absent alike.
    if (v.isNull())
        return QJsonValue(QJsonValue::Undefined);
    if (!v.isUndefined() && !(v.*isType)())
        throw DecodingError();
    return v;
}
} // namespace

std::optional<QString> text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = present(o, key, &QJsonValue::isString);
    return v.isUndefined() ? std::nullopt : std::optional<QString>(v.toString());
}

std::optional<bool> flag(const QJsonObject& o, const char* key)
{
    const QJsonValue v = present(o, key, &QJsonValue::isBool);
    return v.isUndefined() ? std::nullopt : std::optional<bool>(v.toBool());
}

std::optional<qint64> integer(const QJsonObject& o, const char* key)
{
    const QJsonValue v = present(o, key, &QJsonValue::isDouble);
    if (v.isUndefined())
        return std::nullopt;
    // JSON numbers arrive as doubles; the round trip through qint64 turns down fractions: 3600.0
    // passes, while 2.5 becomes 2 and throws.
    if (v.toDouble() != double(qint64(v.toDouble())))
        throw DecodingError();
    return qint64(v.toDouble());
}

std::optional<QJsonObject> child(const QJsonObject& o, const char* key)
{
    const QJsonValue v = present(o, key, &QJsonValue::isObject);
    return v.isUndefined() ? std::nullopt : std::optional<QJsonObject>(v.toObject());
}

std::optional<QJsonArray> list(const QJsonObject& o, const char* key)
{
    const QJsonValue v = present(o, key, &QJsonValue::isArray);
    return v.isUndefined() ? std::nullopt : std::optional<QJsonArray>(v.toArray());
}

std::vector<QJsonObject> objects(const std::optional<QJsonArray>& array)
{
    std::vector<QJsonObject> out;
    if (!array)
        return out;
    // One entry of another type fails the whole list instead of being dropped, while an absent
    // list is simply empty.
    for (const QJsonValue& v : *array) {
        if (!v.isObject())
            throw DecodingError();
        out.push_back(v.toObject());
    }
    return out;
}

void Sleep::await_suspend(std::coroutine_handle<> handle) const
{
    TimeSource::shared().schedule(ms, [handle] { handle.resume(); });
}

} // namespace GoogleHttp
