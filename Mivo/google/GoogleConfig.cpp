/*
 * Builds the service addresses and the client id that one Google connection works with. In
 * standard, a client id from the settings wins over the build's, and a non-empty google.apiBase
 * passes control to onBase, which hangs the same paths on that one server. Without a base, the
 * addresses are spread over Google's own hosts. Both ways choose the secret-store service by the
 * same build flag, so a changed base does not change where secrets are kept.
 */
#include "google/GoogleConfig.h"

#include "platform/UserDefaults.h"

#ifndef MIVO_GOOGLE_CLIENT_ID
#define MIVO_GOOGLE_CLIENT_ID "REPLACE_ME.apps.googleusercontent.com"
#endif

namespace {
QString setting(const UserDefaults& defaults, const char* key)
{
    // An absent setting and one made of blanks alone both come back empty, so standard falls back
    // in the same way for both.
    const QVariant v = defaults.value(QString::fromLatin1(key));
    return v.isValid() ? v.toString().trimmed() : QString();
}
QUrl on(const QUrl& base, const char* path)
{
    QUrl url = base;
    QString prefix = url.path();
    // The paths passed in begin with a slash, so the base's trailing ones go first: base path
    // "/g/" with "/token" gives "/g/token", and a bare "/" gives "/token".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + QString::fromLatin1(path));
    return url;
}
QString keychainServiceFor(bool ownerBuild)
{
    return ownerBuild ? QStringLiteral("example.mivo.mac.owner.oauth") : QStringLiteral("example.mivo.mac.oauth");
}
// Static initialisation makes the call; the bool only gives it a place to run and is not read. The
// keys must be spelled as standard reads them.
[[maybe_unused]] const bool googleConfigKeysDeclared = StoredKeys::declare({QStringLiteral("google.clientID"), QStringLiteral("google.apiBase")});
} // namespace

QString GoogleConfig::buildClientID() { return QStringLiteral(MIVO_GOOGLE_CLIENT_ID); }

QString GoogleConfig::scope(const char* path) { return QStringLiteral("https://www.googleapis.com") + QString::fromLatin1(path); }

QStringList GoogleConfig::scopes()
{
    return {scope("/auth/meetings.space.created"), scope("/auth/userinfo.email"), scope("/auth/userinfo.profile"),
            scope("/auth/calendar.events"),        scope("/auth/contacts.readonly"), scope("/auth/contacts.other.readonly")};
}

bool GoogleConfig::isConfigured(const QString& clientID)
{
    // The template carries the suffix too, so the suffix test alone would accept it; the prefix
    // test turns it down. An empty id fails the suffix test.
    return !clientID.startsWith(QLatin1String("REPLACE_ME")) && clientID.contains(QLatin1String(clientIDSuffix));
}

QString GoogleConfig::notConfiguredMessage()
{
    return QStringLiteral("Google sign-in isn't set up in this copy of Mivo.");
}

QString GoogleConfig::setupHelp()
{
    return QStringLiteral("Google sign-in needs a Google OAuth client ID: set google.clientID in Mivo's settings "
                          "file (or build with MIVO_GOOGLE_CLIENT_ID), then restart Mivo.");
}

GoogleConfig GoogleConfig::standard(const UserDefaults& defaults, bool ownerBuild)
{
    QString client = setting(defaults, "google.clientID");
    if (client.isEmpty())
        client = buildClientID();
    const QString base = setting(defaults, "google.apiBase");
    if (!base.isEmpty())
        return onBase(QUrl(base), client, ownerBuild);
    GoogleConfig c;
    c.clientID = client;
    c.authEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    c.tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    c.revokeEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke"));
    c.userInfoEndpoint = QUrl(QStringLiteral("https://www.googleapis.com/oauth2/v3/userinfo"));
    c.meetSpacesEndpoint = QUrl(QStringLiteral("https://meet.googleapis.com/v2/spaces"));
    c.calendarEventsEndpoint = QUrl(QStringLiteral("https://www.googleapis.com/calendar/v3/calendars/primary/events"));
    c.peopleSearchEndpoint = QUrl(QStringLiteral("https://people.googleapis.com/v1/people:searchContacts"));
    c.otherContactsSearchEndpoint = QUrl(QStringLiteral("https://people.googleapis.com/v1/otherContacts:search"));
    c.meetJoinRoot = QStringLiteral("https://meet.google.com/");
    c.keychainService = keychainServiceFor(ownerBuild);
    return c;
}

GoogleConfig GoogleConfig::onBase(const QUrl& base, const QString& clientID, bool ownerBuild)
{
    // All addresses share one host here, so the server tells the services apart by path alone. A
    // path changed in standard has to change here as well.
    GoogleConfig c;
    c.clientID = clientID;
    c.authEndpoint = on(base, "/o/oauth2/v2/auth");
    c.tokenEndpoint = on(base, "/token");
    c.revokeEndpoint = on(base, "/revoke");
    c.userInfoEndpoint = on(base, "/oauth2/v3/userinfo");
    c.meetSpacesEndpoint = on(base, "/v2/spaces");
    c.calendarEventsEndpoint = on(base, "/calendar/v3/calendars/primary/events");
    c.peopleSearchEndpoint = on(base, "/v1/people:searchContacts");
    c.otherContactsSearchEndpoint = on(base, "/v1/otherContacts:search");
    // The closing slash matters because a bare code is appended as it stands: "/meet/" and "abc"
    // give "/meet/abc".
    c.meetJoinRoot = on(base, "/meet/").toString();
    c.keychainService = keychainServiceFor(ownerBuild);
    return c;
}
