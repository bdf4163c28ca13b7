#pragma once
// The one connection to a Google account: the refresh token in the secret store, the access token in memory,
// one shared refresh for every client, the silent restore at launch, the browser sign-in with PKCE, the
// profile, the granted scopes and sign-out.
//
// Basic usage (the application's Google services):
//
//     GoogleAuth auth({config, &network, &secrets, &defaults, openBrowser});
//     GoogleAccount a = co_await auth.restore();      // at launch; throws "Not signed in." without a token
//     GoogleAccount b = co_await auth.signIn();       // the user connects Google; SignInCancelled when closed
//     QString token = co_await auth.validAccessToken(); // every client, before each request
//     co_await auth.signOut();
//
// Tokens never reach the log. Thread rule: main thread only; coroutines resume on the main thread.
#include "google/GoogleAccount.h"
#include "google/GoogleConfig.h"
#include "google/GoogleHttp.h"
#include "google/Keychain.h"
#include "google/LoopbackRedirect.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class SecretStore;
class UserDefaults;

class GoogleAuth : public QObject {
    Q_OBJECT
public:
    struct Options {
        GoogleConfig config;
        QNetworkAccessManager* network = nullptr; // not owned
        SecretStore* secrets = nullptr;           // not owned
        UserDefaults* defaults = nullptr;         // not owned
        // Opens the authorization address in the user's browser; false when no browser could be started.
        std::function<bool(const QUrl&)> openBrowser;
        // A sign-in the browser never finishes ends as cancelled after this long.
        qint64 signInTimeLimitMs = 5 * 60 * 1000;
        // A secret store that has not answered after this long (a locked keyring's unlock prompt left open)
        // counts as one that refused.
        std::chrono::milliseconds keyringAnswerLimit = std::chrono::seconds(90);
    };

    explicit GoogleAuth(Options options, QObject* parent = nullptr);
    ~GoogleAuth() override;

    // An access token valid for more than 60 more seconds; refreshes it when needed, one refresh for all callers.
    QCoro::Task<QString> validAccessToken();
    QCoro::Task<GoogleAccount> restore();
    QCoro::Task<GoogleAccount> signIn();
    // Ends a running sign-in with SignInCancelled; nothing when none runs.
    void cancelSignIn();
    [[nodiscard]] bool isSigningIn() const { return m_redirect != nullptr; }
    // Never fails: revokes the refresh token (the answer ignored) and forgets everything of the account. When the
    // keyring refuses to remove the token, it is forgotten for this run and `signOutPendingKey` is set in the
    // settings, so no launch signs in with it; the key is cleared once a launch removes the token or a new
    // sign-in's token replaces it.
    QCoro::Task<> signOut();
    // "mivo.google.signOutPending": true while a token that sign-out could not remove may still be in the keyring.
    [[nodiscard]] static QString signOutPendingKey();

    // One request with "Authorization: Bearer" and a valid access token. When the reply's status is one of
    // `retryOn` (401, 403), the access token is forgotten and the request is sent once more with a fresh one.
    QCoro::Task<GoogleHttp::Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body = QByteArray(),
                                        std::vector<int> retryOn = std::vector<int>());
    // After a 401 or 403 a client forgets the access token, so the next validAccessToken() refreshes.
    void clearAccessToken();
    [[nodiscard]] const std::optional<QString>& accessToken() const { return m_accessToken; }
    [[nodiscard]] const std::optional<QDateTime>& expiresAt() const { return m_expiresAt; }
    void setAccessTokenForTesting(const QString& token, const QDateTime& expiresAt);
    [[nodiscard]] const std::optional<QString>& cachedEmail() const { return m_cachedEmail; }
    [[nodiscard]] const std::optional<QString>& idToken() const { return m_idToken; }

    [[nodiscard]] const GoogleConfig& config() const { return m_options.config; }
    [[nodiscard]] QNetworkAccessManager& network() const { return *m_options.network; }
    [[nodiscard]] UserDefaults& defaults() const { return *m_options.defaults; }
    [[nodiscard]] Keychain& keychain() { return m_keychain; }
    // The granted scopes as sign-in stored them ("mivo.grantedScopes"), read afresh.
    [[nodiscard]] QStringList grantedScopes() const;
    [[nodiscard]] bool hasScope(const QString& scope) const { return grantedScopes().contains(scope); }

    // PKCE: 64 secure random bytes in URL-safe base64 without padding (86 characters), and its S256 challenge.
    static QString makeCodeVerifier();
    static QString makeCodeChallenge(const QString& verifier);

signals:
    // The refresh token was refused (invalid_grant) and has been deleted.
    void sessionExpired();

private:
    struct TokenResponse {
        QString accessToken;
        std::optional<QString> refreshToken;
        qint64 expiresIn = 0;
        std::optional<QString> idToken;
        std::optional<QString> scope;
    };
    QCoro::Task<bool> refresh(QString refreshToken);
    QCoro::Task<TokenResponse> postToken(GoogleHttp::Pairs form);
    QCoro::Task<GoogleAccount> fetchProfile();
    QCoro::Task<QString> authorize(QString challenge, LoopbackRedirect& redirect);
    QCoro::Task<> exchange(QString code, QString verifier, QString redirectURI);
    void storeGrantedScopes(const QString& scope);

    Options m_options;
    Keychain m_keychain;
    std::optional<QString> m_accessToken;
    std::optional<QDateTime> m_expiresAt;
    std::optional<QString> m_cachedEmail;
    std::optional<QString> m_idToken;
    std::optional<SharedTask<bool>> m_refreshing;
    QPointer<LoopbackRedirect> m_redirect;
};
