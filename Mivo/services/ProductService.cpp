/*
 * Resolves the service's addresses, the update key and the support address from user defaults,
 * with fallbacks. Stored values are read through text(), and endpoints are built on base(), so a
 * changed base moves them together. Nothing is cached: each call reads the defaults again.
 */
#include "services/ProductService.h"

#include "platform/UserDefaults.h"

namespace {
QString text(const UserDefaults& defaults, const char* key, const QString& fallback)
{
    // Blank counts as unset: a value of spaces trims to empty and yields the fallback.
    const QVariant v = defaults.value(QString::fromLatin1(key));
    const QString s = v.isValid() ? v.toString().trimmed() : QString();
    return s.isEmpty() ? fallback : s;
}
[[maybe_unused]] const bool productServiceKeysDeclared = StoredKeys::declare({QStringLiteral("mivo.serviceBase"), QStringLiteral("updates.feedURL"), QStringLiteral("updates.publicKey"),
                                                                            QStringLiteral("mivo.supportEmail")});
} // namespace

namespace ProductService {
QUrl base(const UserDefaults& defaults)
{
    return QUrl(text(defaults, "mivo.serviceBase", QString::fromLatin1(defaultBase)));
}

QUrl endpoint(const UserDefaults& defaults, const QString& path)
{
    QUrl url = base(defaults);
    QString prefix = url.path();
    // Avoids a double slash: a base path "/app/" becomes "/app", and with "/changelog" gives
    // "/app/changelog".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

QUrl analyticsEndpoint(const UserDefaults& defaults)
{
    QUrl url = endpoint(defaults, QStringLiteral("/api/analytics"));
    url.setScheme(QStringLiteral("https"));
    return url;
}

QUrl updateFeed(const UserDefaults& defaults)
{
    const QString set = text(defaults, "updates.feedURL", {});
    // A stored feed address is used whole; the base plays no part in it.
    return set.isEmpty() ? endpoint(defaults, QStringLiteral("/updates/feed.json")) : QUrl(set);
}

QByteArray updatePublicKey(const UserDefaults& defaults)
{
    return text(defaults, "updates.publicKey", QString::fromLatin1(defaultPublicKey)).toLatin1();
}

QString supportEmail(const UserDefaults& defaults)
{
    return text(defaults, "mivo.supportEmail", QStringLiteral("support@mivo.example"));
}
} // namespace ProductService
