#pragma once
// The fixed facts of the Google connection: the service addresses, the OAuth client id, the scopes asked for
// and the secret-store service of the refresh token. Every Google client takes its addresses from one
// `GoogleConfig`, so pointing "google.apiBase" (or a test) at one server moves all of them at once.
//
// Thread rule: a plain value; any thread.
#include <QString>
#include <QStringList>
#include <QUrl>

class UserDefaults;

struct GoogleConfig {
    QString clientID;
    QUrl authEndpoint;
    QUrl tokenEndpoint;
    QUrl revokeEndpoint;
    QUrl userInfoEndpoint;
    QUrl meetSpacesEndpoint;
    QUrl calendarEventsEndpoint;
    QUrl peopleSearchEndpoint;
    QUrl otherContactsSearchEndpoint;
    // A bare Meet code is appended to this to make a join address.
    QString meetJoinRoot;
    QString keychainService;
    // Where the user removes the app's access to the account (host and path), named when Google sends no
    // refresh token.
    QString accountPermissionsPage = QStringLiteral("myaccount.google.com/connections");

    // The client id registered for a desktop client ends with this.
    static constexpr const char* clientIDSuffix = ".apps.googleusercontent.com";
    // The build's client id (CMake's MIVO_GOOGLE_CLIENT_ID; the "REPLACE_ME" template when none was given).
    static QString buildClientID();

    // The six scopes asked for at sign-in, in order.
    static QStringList scopes();
    // The scope address of a scope path such as "/auth/calendar.events".
    static QString scope(const char* path);

    // A client id that is not the template and carries the client-id suffix.
    static bool isConfigured(const QString& clientID);
    [[nodiscard]] bool isConfigured() const { return isConfigured(clientID); }
    // The sentence of every sign-in attempted without a configured client id, in the user's words.
    static QString notConfiguredMessage();
    // How a build gets a client id, for the account row's help where the sign-in is offered.
    static QString setupHelp();

    // Google's own addresses; the client id from "google.clientID" (else the build's), every address on
    // "google.apiBase" when that is set.
    static GoogleConfig standard(const UserDefaults& defaults, bool ownerBuild);
    // Every address on one base (its paths appended to the base's path): a test server, or "google.apiBase".
    static GoogleConfig onBase(const QUrl& base, const QString& clientID, bool ownerBuild);
};
