/*
 * Keeps two sets of names, for tiles and for speaking, made of built-in names and names downloaded
 * from `options.source`. `refreshIfDue` fetches the document, `parse` checks it as a whole, and a
 * valid answer is stored in the user defaults, where `current` finds it at its next call. The two
 * paths meet only in those defaults, so `current` does not wait for the network, and a failed
 * download leaves the earlier lists in use.
 */
#include "speakers/MeetLabels.h"

#include "base/LogCategories.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace MeetLabels {
namespace {

const QString kChecked = QStringLiteral("meetLabels.checked");
const QString kTiles = QStringLiteral("meetLabels.tiles");
const QString kSpeaking = QStringLiteral("meetLabels.speaking");
constexpr qint64 kDaySeconds = 86400;

// A stored list of strings; anything else adds nothing.
QSet<QString> stored(const UserDefaults& defaults, const QString& key)
{
    // Both list forms a QVariant can hold are accepted; a missing key has neither type and gives
    // the empty set.
    const QVariant v = defaults.value(key);
    QSet<QString> out;
    if (v.typeId() == QMetaType::QStringList) {
        for (const QString& s : v.toStringList())
            out.insert(s);
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : v.toList()) {
            // One item that is not a string discards the whole list, including the strings already
            // collected.
            if (item.typeId() != QMetaType::QString)
                return {};
            out.insert(item.toString());
        }
    }
    return out;
}

bool acceptable(const QString& name)
{
    if (name.size() < 2 || name.size() > 40)
        return false;
    for (const QChar c : name) {
        // Comparing code units with the ASCII ranges rejects accented letters, which QChar's own
        // letter test would let through.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QStringList> names(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray array = v.toArray();
    // One bad name or a 13th entry voids the whole array. An empty array passes, and once stored
    // it leaves only the built-in names in `current`.
    if (array.size() > 12)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : array) {
        if (!item.isString() || !acceptable(item.toString()))
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

QNetworkAccessManager* sharedNetwork()
{
    // Made on the first call and never deleted, so it lives until the process ends and belongs to
    // the thread of that first call.
    static QNetworkAccessManager* network = new QNetworkAccessManager;
    return network;
}

// The initialiser runs `declare` during static initialisation. It must stay below the three keys,
// as constants of one source are initialised in the order they are defined.
[[maybe_unused]] const bool meetLabelsKeysDeclared = StoredKeys::declare({kChecked, kTiles, kSpeaking});
} // namespace

const QSet<QString>& builtInTiles()
{
    static const QSet<QString> names{QStringLiteral("dkjMxf")};
    return names;
}

const QSet<QString>& builtInSpeaking()
{
    static const QSet<QString> names{QStringLiteral("kssMZb")};
    return names;
}

Lists current(const UserDefaults& defaults)
{
    // A union, so a downloaded list can add names but cannot take a built-in one away.
    return {builtInTiles() | stored(defaults, kTiles), builtInSpeaking() | stored(defaults, kSpeaking)};
}

std::optional<Parsed> parse(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const auto tiles = names(doc.object(), QStringLiteral("tiles"));
    if (!tiles)
        return std::nullopt;
    // Both lists are required: a document with only one of them is refused and changes neither
    // stored list.
    const auto speaking = names(doc.object(), QStringLiteral("speaking"));
    if (!speaking)
        return std::nullopt;
    return Parsed{*tiles, *speaking};
}

bool refreshIfDue(UserDefaults& defaults, const Options& options)
{
    const QDateTime now = options.now ? options.now() : QDateTime::currentDateTime();
    // A missing value or one that is not a date skips the test below and counts as due.
    const QVariant checked = defaults.value(kChecked);
    if (checked.typeId() == QMetaType::QDateTime) {
        const QDateTime last = checked.toDateTime();
        // A date in the future counts from that date: nothing is due until a day after it.
        if (last.isValid() && last.secsTo(now) < kDaySeconds)
            return false;
    }
    // Stored before the request goes out, so a failed download also waits a full day before the
    // next try.
    defaults.setValue(kChecked, now);

    QNetworkRequest request(options.source);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // In milliseconds. An aborted transfer still emits `finished`, so the handler below runs in
    // that case too.
    request.setTransferTimeout(15000);
    QNetworkAccessManager* network = options.network ? options.network : sharedNetwork();
    QNetworkReply* reply = network->get(request);
    // Copied because `options` is a reference that may be gone when the answer comes. `defaults`
    // is captured by reference instead and must outlive the reply.
    const QString host = options.source.host();
    auto finished = options.finished;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &defaults, host, finished] {
        // The deletion waits for the event loop, so the reply can still be read in the lines
        // below.
        reply->deleteLater();
        // Without an HTTP answer the attribute is missing and the status becomes 0, which is also
        // what the log then shows.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        std::optional<Parsed> lists;
        if (status == 200 && !body.isEmpty())
            lists = parse(body);
        if (lists) {
            defaults.setValue(kTiles, lists->tiles);
            defaults.setValue(kSpeaking, lists->speaking);
            qCInfo(lcSpeakers).noquote() << QStringLiteral("Meet labels %1+%2 from %3")
                                                .arg(lists->tiles.size())
                                                .arg(lists->speaking.size())
                                                .arg(host);
        } else {
            qCInfo(lcSpeakers).noquote() << QStringLiteral("Meet labels not updated (%1)").arg(status);
        }
        if (finished)
            finished();
    });
    return true;
}

} // namespace MeetLabels
