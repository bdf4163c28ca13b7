/*
 * Signs the user in to Google with OAuth and keeps the session usable for requests. signIn() runs
 * authorize(), exchange() and fetchProfile() in that order, while restore() starts from the stored
 * refresh token and needs no browser. Both reach postToken(), which fills the access token, its
 * expiry and the id token from Google's reply. send() gets its token from validAccessToken(),
 * which refreshes one that is close to its end. Members can change while a coroutine is suspended,
 * so validAccessToken() looks at them again after its awaits.
 */
#include "google/GoogleAuth.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "base/OutsideText.h"
#include "base/TimeSource.h"
#include "google/LoopbackRedirect.h"
#include "platform/LibrarySystemLog.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <algorithm>

namespace {
// The entry name of the refresh token in the keychain. Reading, replacing and removing the token
// must use the same name, or a sign-out would leave the token behind.
const QString refreshTokenAccount = QStringLiteral("refresh_token");
// These strings are the stored form of the profile and scopes: changing one leaves values written
// under the old name unread and untouched by signOut().
const QString emailKey = QStringLiteral("mivo.profile.email");
const QString nameKey = QStringLiteral("mivo.profile.name");
const QString pictureKey = QStringLiteral("mivo.profile.picture");
const QString scopesKey = QStringLiteral("mivo.grantedScopes");

QString urlSafe(const QByteArray& bytes)
{
    // The result can stand in a URL without escaping. Base64 turns 64 bytes into 88 characters,
    // two of them padding, so 86 remain; 32 bytes give 44 with one padding sign, so 43 remain.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
QByteArray secureRandom(int count)
{
    // The bytes start uninitialized because the next line overwrites the whole array from the
    // operating system's generator.
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}
QString textOf(const UserDefaults& defaults, const QString& key)
{
    // A missing key gives a null string, so a caller cannot tell it from stored empty text;
    // optionalText() is for callers that need the difference.
    const QVariant v = defaults.value(key);
    return v.isValid() ? v.toString() : QString();
}
std::optional<QString> optionalText(const UserDefaults& defaults, const QString& key)
{
    const QVariant v = defaults.value(key);
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
}
void writeOrRemove(UserDefaults& defaults, const QString& key, const std::optional<QString>& value)
{
    // An absent value deletes the key, so a name or picture from an earlier profile does not
    // survive beside a newer one.
    if (value)
        defaults.setValue(key, *value);
    else
        defaults.remove(key);
}
// Shared by the token and revoke requests, whose bodies are built with GoogleHttp::form() and need
// this content type.
QNetworkRequest formRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}
// The variable exists only for the call that initializes it at program start. It stands below the
// key constants because globals within one source file are initialized from top to bottom.
[[maybe_unused]] const bool googleAuthKeysDeclared = StoredKeys::declare({emailKey, nameKey, pictureKey, scopesKey, QStringLiteral("mivo.profile.migratedFromKeychain"),
                                                                        GoogleAuth::signOutPendingKey()});
} // namespace

// The keychain is built from m_options, not from the moved-from parameter. This relies on
// m_options being declared before m_keychain in the class. The secrets and defaults pointers are
// both dereferenced during construction, so neither may be null.
GoogleAuth::GoogleAuth(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_keychain(*m_options.secrets, m_options.config.keychainService, m_options.keyringAnswerLimit)
{
    // An earlier version kept the e-mail in the secret store; it is removed once per install.
    if (!defaults().value(QStringLiteral("mivo.profile.migratedFromKeychain")).toBool()) {
        // The object is passed as a parameter, not captured: parameters are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement. The constructor cannot await, so the removal runs on its own.
        [](GoogleAuth* self) -> QCoro::Task<> { co_await self->m_keychain.remove(QStringLiteral("email")); }(this);
        // The flag is set without waiting for the removal's result, so one attempt is made
        // whatever its outcome.
        defaults().setValue(QStringLiteral("mivo.profile.migratedFromKeychain"), true);
    }
}

GoogleAuth::~GoogleAuth()
{
    // The redirect is a child object that the QObject base deletes later, so a waiting sign-in is
    // cancelled here while the redirect still exists.
    if (m_redirect)
        m_redirect->cancel();
}

void GoogleAuth::clearAccessToken()
{
    // Token and expiry are dropped together. The refresh token in the keychain stays, which is
    // what lets validAccessToken() fetch a new access token.
    m_accessToken.reset();
    m_expiresAt.reset();
}

void GoogleAuth::setAccessTokenForTesting(const QString& token, const QDateTime& expiresAt)
{
    m_accessToken = token;
    m_expiresAt = expiresAt;
}

QStringList GoogleAuth::grantedScopes() const
{
    const QVariant v = defaults().value(scopesKey);
    return v.isValid() ? v.toStringList() : QStringList();
}

QCoro::Task<QString> GoogleAuth::validAccessToken()
{
    // The margin keeps a token from running out on its way to Google. With an expiry of 13:00:00
    // it is reused until just before 12:59:00; at exactly 60,000 ms left the comparison fails and
    // a refresh begins.
    if (m_accessToken && m_expiresAt && TimeSource::shared().now().msecsTo(*m_expiresAt) > 60'000)
        co_return QString(*m_accessToken);
    if (!m_refreshing) {
        const std::optional<QString> token = co_await m_keychain.get(refreshTokenAccount);
        if (!token)
            throw MivoError(QStringLiteral("Sign in to create meetings."));
        // Another caller may have started the refresh while the store was read.
        if (!m_refreshing) {
            // The task is stored before it is awaited, so callers arriving in the meantime find it
            // and join instead of starting a second refresh.
            SharedTask<bool> task = SharedTask<bool>::start(refresh(*token));
            m_refreshing = task;
            try {
                co_await task.wait();
            } catch (...) {
                // A failed task must not stay in the member, or later callers would join the old
                // failure and never try again.
                m_refreshing.reset();
                throw;
            }
            m_refreshing.reset();
            // The task only reports completion; the token comes from the member. A sign-out or
            // clearAccessToken() during the wait can have emptied it, hence the check.
            if (!m_accessToken)
                throw MivoError(QStringLiteral("Could not refresh the Google session."));
            co_return QString(*m_accessToken);
        }
    }
    // A local copy is awaited because the caller that started the refresh resets m_refreshing as
    // soon as it finishes.
    const SharedTask<bool> joined = *m_refreshing;
    co_await joined.wait();
    if (!m_accessToken)
        throw MivoError(QStringLiteral("Could not refresh the Google session."));
    co_return QString(*m_accessToken);
}

QCoro::Task<GoogleHttp::Reply> GoogleAuth::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                std::vector<int> retryOn)
{
    // At most two rounds. With retryOn holding 401, a first 401 clears the token and the second
    // round fetches a new one; a second 401 goes back to the caller as the reply. With an empty
    // retryOn the first reply is returned whatever its status.
    for (int attempt = 0;; ++attempt) {
        const QString token = co_await validAccessToken();
        // Setting the header again replaces the value from the first round, so the retry carries
        // the new token.
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        GoogleHttp::Reply reply = co_await GoogleHttp::send(network(), request, verb, body);
        if (attempt == 0 && std::find(retryOn.begin(), retryOn.end(), reply.status) != retryOn.end()) {
            clearAccessToken();
            continue;
        }
        co_return reply;
    }
}

QCoro::Task<bool> GoogleAuth::refresh(QString refreshToken)
{
    // Forms are built before the await (brace-built temporaries inside co_await trip g++ 12).
    GoogleHttp::Pairs form;
    form.emplace_back(QStringLiteral("client_id"), config().clientID);
    form.emplace_back(QStringLiteral("refresh_token"), refreshToken);
    form.emplace_back(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // C++ does not allow co_await inside a catch handler, so the refusal is only noted there and
    // the keychain is cleaned up after the try block.
    bool refused = false;
    try {
        co_await postToken(std::move(form));
    } catch (const MivoError& error) {
        // This depends on postToken() putting Google's error code into the message. Other
        // failures, such as no network, are passed on and leave the refresh token in place, so a
        // later call can try again.
        if (!error.message().contains(QLatin1String("invalid_grant")))
            throw;
        refused = true;
    }
    if (!refused)
        co_return true;
    // The stored token and the access token are dropped before the signal, so directly connected
    // slots run after the cleanup. The throw comes last and tells the waiting callers.
    co_await m_keychain.remove(refreshTokenAccount);
    clearAccessToken();
    emit sessionExpired();
    throw MivoError(QStringLiteral("Your Google session expired. Sign in again."));
}

QCoro::Task<GoogleAuth::TokenResponse> GoogleAuth::postToken(GoogleHttp::Pairs form)
{
    const GoogleHttp::Reply reply = co_await GoogleHttp::send(network(), formRequest(config().tokenEndpoint),
                                                              QByteArrayLiteral("POST"), GoogleHttp::form(form));
    // Status 0 stands for a request that got no HTTP answer, so it is handled before the status is
    // treated as Google's.
    if (reply.status == 0)
        throw MivoError(QStringLiteral("No response from Google."));
    if (!reply.ok()) {
        QString readable;
        try {
            const QJsonObject o = GoogleHttp::object(reply.body);
            QStringList parts;
            // The code comes first, then the description: "invalid_grant" and "Bad Request" become
            // "invalid_grant: Bad Request". refresh() searches this text for the code.
            for (const char* key : {"error", "error_description"})
                if (const auto v = GoogleHttp::text(o, key))
                    parts << *v;
            readable = parts.join(QStringLiteral(": "));
        } catch (const GoogleHttp::DecodingError&) {
            // The status only: the body of a token reply is never logged.
            qCInfo(lcGoogle).noquote()
                << QStringLiteral("the token error reply (HTTP %1) could not be read — it is reported by its status").arg(reply.status);
        }
        // An error body that names nothing still gets a sentence.
        throw MivoError(readable.isEmpty() ? QStringLiteral("Google returned %1.").arg(reply.status) : readable);
    }
    const QJsonObject o = GoogleHttp::object(reply.body);
    TokenResponse r;
    const auto access = GoogleHttp::text(o, "access_token");
    const auto expires = GoogleHttp::integer(o, "expires_in");
    // Both fields are required, and the members are written only after this check, so an
    // incomplete reply leaves the current session values unchanged.
    if (!access || !expires)
        throw GoogleHttp::DecodingError();
    r.accessToken = *access;
    r.expiresIn = *expires;
    r.refreshToken = GoogleHttp::text(o, "refresh_token");
    r.idToken = GoogleHttp::text(o, "id_token");
    r.scope = GoogleHttp::text(o, "scope");
    m_accessToken = r.accessToken;
    // The lifetime counts from the moment the reply is handled: 3600 seconds received at 12:00
    // give an expiry of 13:00.
    m_expiresAt = TimeSource::shared().now().addSecs(r.expiresIn);
    m_idToken = r.idToken;
    // A reply that names no scope keeps the stored list, so a refresh without that field does not
    // take scopes away.
    if (r.scope && !r.scope->isEmpty())
        storeGrantedScopes(*r.scope);
    co_return r;
}

void GoogleAuth::storeGrantedScopes(const QString& scope)
{
    // OAuth sends scopes as one text separated by spaces. The new list replaces the old one as a
    // whole, and doubled spaces yield no empty entries.
    defaults().setValue(scopesKey, scope.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

QCoro::Task<GoogleAccount> GoogleAuth::fetchProfile()
{
    // No retry statuses are passed, so a 401 here becomes the failure below. The failure text is
    // prepared once because three checks share it.
    const GoogleHttp::Reply reply = co_await send(QNetworkRequest(config().userInfoEndpoint), QByteArrayLiteral("GET"));
    const QString failure = QStringLiteral("Google didn't return a profile (HTTP %1).").arg(reply.status);
    if (!reply.ok())
        throw MivoError(failure);
    std::optional<QString> email, name, picture;
    try {
        const QJsonObject o = GoogleHttp::object(reply.body);
        // The profile is outside text: its direction controls are dropped, as a person's name is in the library.
        email = GoogleHttp::text(o, "email");
        if (email)
            email = OutsideText::withoutOverrides(*email);
        name = GoogleHttp::text(o, "name");
        if (name)
            name = OutsideText::withoutOverrides(*name);
        picture = GoogleHttp::text(o, "picture");
    } catch (const GoogleHttp::DecodingError&) {
        throw MivoError(failure);
    }
    if (!email || email->isEmpty())
        throw MivoError(failure);
    // Asks for a larger rendering of the picture: an address ending in "=s96-c" then ends in
    // "=s256-c". An address without that mark is left as it is.
    if (picture)
        picture->replace(QLatin1String("=s96-c"), QLatin1String("=s256-c"));
    // Only a secure picture address is kept; anything else is no picture.
    if (picture && QUrl(*picture).scheme() != QLatin1String("https"))
        picture.reset();
    // Name and picture are saved here, after the required e-mail has been checked; the e-mail
    // itself is saved by restore() and signIn().
    writeOrRemove(defaults(), nameKey, name);
    writeOrRemove(defaults(), pictureKey, picture);
    co_return GoogleAccount{*email, name, picture};
}

QCoro::Task<GoogleAccount> GoogleAuth::restore()
{
    if (!config().isConfigured())
        throw MivoError(GoogleConfig::notConfiguredMessage());
    // Checked before the keychain is read, so a token left over from a sign-out never reaches
    // refresh().
    if (defaults().value(signOutPendingKey()).toBool()) {
        // The user signed out and the keyring kept the token: it is removed now if the keyring lets it, and never
        // used either way.
        const bool removed = co_await m_keychain.remove(refreshTokenAccount);
        if (removed)
            defaults().remove(signOutPendingKey());
        throw MivoError(QStringLiteral("Not signed in."));
    }
    const std::optional<QString> token = co_await m_keychain.get(refreshTokenAccount);
    if (!token)
        throw MivoError(QStringLiteral("Not signed in."));
    co_await refresh(*token);
    // The e-mail comes from memory, then from the settings, then is empty. The name and picture
    // stay absent if they were not stored.
    GoogleAccount fallback{m_cachedEmail.value_or(textOf(defaults(), emailKey)), optionalText(defaults(), nameKey),
                           optionalText(defaults(), pictureKey)};
    // The refresh has already succeeded, so a profile failure does not undo the restore: the
    // stored profile is returned instead. Errors from refresh() itself still reach the caller.
    try {
        GoogleAccount account = co_await fetchProfile();
        m_cachedEmail = account.email;
        defaults().setValue(emailKey, account.email);
        co_return account;
    } catch (...) {
        co_return fallback;
    }
}

QCoro::Task<> GoogleAuth::signOut()
{
    // The awaited value is held in its own statement (g++ 12 loses values awaited inside a condition).
    const std::optional<QString> token = co_await m_keychain.get(refreshTokenAccount);
    // Revoking comes before the removal because the request has to carry the token. Without a
    // stored token there is nothing to revoke and only the local cleanup runs.
    if (token) {
        try {
            GoogleHttp::Pairs form;
            form.emplace_back(QStringLiteral("token"), *token);
            co_await GoogleHttp::send(network(), formRequest(config().revokeEndpoint), QByteArrayLiteral("POST"),
                                      GoogleHttp::form(form));
        } catch (...) {
            // Offline: the token is forgotten here all the same.
        }
    }
    const bool removed = co_await m_keychain.remove(refreshTokenAccount);
    if (removed)
        defaults().remove(signOutPendingKey());
    else
        defaults().setValue(signOutPendingKey(), true);
    // The migration flag is left out on purpose of this list: it belongs to the install, not the
    // account.
    for (const QString& key : {emailKey, scopesKey, nameKey, pictureKey})
        defaults().remove(key);
    clearAccessToken();
    m_idToken.reset();
    m_cachedEmail.reset();
}

QString GoogleAuth::signOutPendingKey() { return QStringLiteral("mivo.google.signOutPending"); }

QString GoogleAuth::makeCodeVerifier() { return urlSafe(secureRandom(64)); }

QString GoogleAuth::makeCodeChallenge(const QString& verifier)
{
    // The hash is taken over the verifier's characters, not the random bytes behind them, because
    // Google repeats it on the text sent by exchange(). The 32 hash bytes give 43 characters.
    return urlSafe(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

void GoogleAuth::cancelSignIn()
{
    // The waiting authorize() then ends with SignInCancelled, and signIn() disposes of the
    // redirect. m_redirect is a QPointer, so it becomes null once that object is deleted.
    if (m_redirect)
        m_redirect->cancel();
}

QCoro::Task<GoogleAccount> GoogleAuth::signIn()
{
    if (!config().isConfigured())
        throw MivoError(GoogleConfig::notConfiguredMessage());
    // A newer sign-in replaces one still waiting for its browser.
    cancelSignIn();
    // The verifier stays in this coroutine until exchange(); the browser only gets its hash.
    const QString verifier = makeCodeVerifier();
    const QString challenge = makeCodeChallenge(verifier);
    auto* redirect = new LoopbackRedirect(urlSafe(secureRandom(32)), this);
    m_redirect = redirect;
    // Works on the captured pointer, since a newer sign-in may already have put its own redirect
    // in m_redirect. deleteLater() leaves the object alive until control is back in the event
    // loop.
    const auto finished = [redirect] { redirect->deleteLater(); };
    QString code;
    QString redirectURI;
    try {
        if (!redirect->listen())
            throw MivoError(QStringLiteral("Could not open the sign-in window."));
        // Kept as a copy because the redirect is released before exchange() runs, and Google
        // requires the same address there as in the authorization request.
        redirectURI = redirect->redirectURI();
        code = co_await authorize(challenge, *redirect);
    } catch (...) {
        finished();
        throw;
    }
    finished();
    // Must come before fetchProfile(): the exchange stores the access token that the profile
    // request sends.
    co_await exchange(code, verifier, redirectURI);
    GoogleAccount account = co_await fetchProfile();
    m_cachedEmail = account.email;
    defaults().setValue(emailKey, account.email);
    co_return account;
}

QCoro::Task<QString> GoogleAuth::authorize(QString challenge, LoopbackRedirect& redirect)
{
    // Offline access together with the consent prompt makes Google issue a refresh token even to a
    // user who agreed before; exchange() fails without one.
    const QUrl address = GoogleHttp::withQuery(config().authEndpoint,
                                               {{QStringLiteral("client_id"), config().clientID},
                                                {QStringLiteral("redirect_uri"), redirect.redirectURI()},
                                                {QStringLiteral("response_type"), QStringLiteral("code")},
                                                {QStringLiteral("scope"), GoogleConfig::scopes().join(QLatin1Char(' '))},
                                                {QStringLiteral("code_challenge"), challenge},
                                                {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                                {QStringLiteral("access_type"), QStringLiteral("offline")},
                                                {QStringLiteral("prompt"), QStringLiteral("consent")},
                                                {QStringLiteral("state"), redirect.state()}});
    LibrarySystemLog::write(QStringLiteral("Mivo: auth start — redirect=") + redirect.redirectURI());
    // An empty openBrowser counts as a browser that did not open, since calling an empty
    // std::function would throw.
    const bool opened = m_options.openBrowser && m_options.openBrowser(address);
    LibrarySystemLog::write(QStringLiteral("Mivo: browser open -> ") +
                            (opened ? QStringLiteral("true") : QStringLiteral("false")));
    if (!opened)
        throw MivoError(QStringLiteral("Could not open the sign-in window."));
    QPointer<LoopbackRedirect> guarded(&redirect);
    // The callback holds a QPointer, so it does nothing if the redirect is gone when the limit is
    // reached. Otherwise it ends the wait just as cancelSignIn() does.
    const TimeSource::Token limit = TimeSource::shared().schedule(m_options.signInTimeLimitMs, [guarded] {
        if (guarded)
            guarded->cancel();
    });
    QString query;
    try {
        query = co_await redirect.callback();
    } catch (const SignInCancelled&) {
        TimeSource::shared().cancel(limit);
        LibrarySystemLog::write(QStringLiteral("Mivo: auth callback cancelled"));
        throw;
    }
    TimeSource::shared().cancel(limit);
    // The query holds the code: only that a callback came is written down.
    LibrarySystemLog::write(QStringLiteral("Mivo: auth callback OK — http:…"));
    if (query.isEmpty())
        throw MivoError(QStringLiteral("Google returned no authorization code."));
    // An error is looked for before the code, so "error=access_denied" is reported as "Google
    // sign-in failed: access_denied" and not as a missing code.
    if (const auto error = SignInCallback::firstValue(query, QStringLiteral("error")))
        throw MivoError(QStringLiteral("Google sign-in failed: ") + *error);
    const auto code = SignInCallback::firstValue(query, QStringLiteral("code"));
    if (!code || code->isEmpty())
        throw MivoError(QStringLiteral("Google returned no authorization code."));
    co_return *code;
}

QCoro::Task<> GoogleAuth::exchange(QString code, QString verifier, QString redirectURI)
{
    GoogleHttp::Pairs form;
    form.emplace_back(QStringLiteral("client_id"), config().clientID);
    form.emplace_back(QStringLiteral("code"), code);
    form.emplace_back(QStringLiteral("code_verifier"), verifier);
    form.emplace_back(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.emplace_back(QStringLiteral("redirect_uri"), redirectURI);
    // postToken() has already put the access token in memory, but it does not store the refresh
    // token; that is left to the lines below.
    const TokenResponse reply = co_await postToken(std::move(form));
    if (!reply.refreshToken)
        throw MivoError(QStringLiteral("Google did not return a refresh token. Remove Mivo at ") +
                        config().accountPermissionsPage + QStringLiteral(" and sign in again."));
    co_await m_keychain.set(*reply.refreshToken, refreshTokenAccount);
    // The new token took the old one's place in the keyring; a token held in memory only leaves the old one there.
    if (!m_keychain.lastWriteFailed())
        defaults().remove(signOutPendingKey());
}
