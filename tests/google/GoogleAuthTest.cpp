/*
 * Runs Google sign-in, token refresh, restore and sign-out against a fake server, together with
 * the parts they rest on: the client settings, the caching keychain and the loopback listener that
 * takes the browser's callback. A typical test builds a FakeGoogleServer, then an AuthFixture on
 * top of it, scripts replies, awaits one call of the auth object, and then looks at the recorded
 * requests, the stored secrets and the user defaults. The server is declared first because the
 * fixture works against it until the end of the test. Steps inside one test build on each other's
 * state, so their order matters. One keychain test talks to the session's real Secret Service and
 * needs it to be running.
 */
#include "FakeGoogle.h"
#include "Await.h"
#include "base/MivoError.h"
#include "google/Keychain.h"
#include "google/LoopbackRedirect.h"
#include "platform/LibrarySystemLog.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {
// Runs a task to its end and turns the outcome into one text that a test can compare. Network
// failures and cancellations become bracketed markers, so they cannot be mistaken for a sentence
// meant for the user. Handlers are tried in order, so std::exception has to stay last or it would
// take any earlier type that derives from it.
QString errorOf(auto task)
{
    try {
        // The value of a task that succeeds is dropped; a test that needs it awaits the task
        // directly.
        await(std::move(task));
    } catch (const MivoError& e) {
        return e.message();
    } catch (const NetworkError&) {
        return QStringLiteral("<network>");
    } catch (const SignInCancelled&) {
        return QStringLiteral("<cancelled>");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}
// The key of the refresh token in the fake store: service first, then account. The service text is
// the one GoogleConfig::standard gives when its second argument is false.
const std::pair<QString, QString> tokenItem{QStringLiteral("example.mivo.mac.oauth"), QStringLiteral("refresh_token")};
} // namespace

TEST(GoogleConfig, ClientIdRulesScopesAndOneBase)
{
    // This id has the right ending and fails only because of its placeholder start; the next one
    // fails because the ending is missing. A usable id has to pass both rules.
    EXPECT_FALSE(GoogleConfig::isConfigured(QStringLiteral("REPLACE_ME-1.apps.googleusercontent.com")));
    EXPECT_FALSE(GoogleConfig::isConfigured(QStringLiteral("1234-abc")));
    EXPECT_TRUE(GoogleConfig::isConfigured(QStringLiteral("1234-abc.apps.googleusercontent.com")));
    EXPECT_FALSE(GoogleConfig::isConfigured(GoogleConfig::buildClientID())) << "the build carries the placeholder";

    const QString joined = GoogleConfig::scopes().join(' ');
    // Six scopes joined by single spaces contain five of them, so adding or dropping a scope
    // changes this number.
    EXPECT_EQ(joined.count(' '), 5);
    EXPECT_FALSE(joined.endsWith(' '));

    MemoryUserDefaults defaults;
    // The flag selects a different service name, so the two variants keep separate refresh tokens
    // in one keyring.
    EXPECT_EQ(GoogleConfig::standard(defaults, false).keychainService, QStringLiteral("example.mivo.mac.oauth"));
    EXPECT_EQ(GoogleConfig::standard(defaults, true).keychainService, QStringLiteral("example.mivo.mac.owner.oauth"));
    EXPECT_EQ(GoogleConfig::standard(defaults, false).tokenEndpoint.scheme(), QStringLiteral("https"));

    // One setting moves every client; the client id is a setting too.
    defaults.setValue(QStringLiteral("google.apiBase"), QStringLiteral("http://127.0.0.1:9/g/"));
    defaults.setValue(QStringLiteral("google.clientID"), QStringLiteral("9-x.apps.googleusercontent.com"));
    // Built only after both settings are written, so this copy carries the new base and the new
    // client id.
    const GoogleConfig c = GoogleConfig::standard(defaults, false);
    EXPECT_TRUE(c.isConfigured());
    for (const QUrl& u : {c.authEndpoint, c.tokenEndpoint, c.revokeEndpoint, c.userInfoEndpoint, c.meetSpacesEndpoint,
                          c.calendarEventsEndpoint, c.peopleSearchEndpoint, c.otherContactsSearchEndpoint})
        EXPECT_TRUE(u.toString().startsWith(QStringLiteral("http://127.0.0.1:9/g/"))) << u.toString().toStdString();
    // The base's own path is kept: "/g/" followed by "calendar/v3/..." gives one path, with
    // neither a lost prefix nor a doubled slash.
    EXPECT_EQ(c.calendarEventsEndpoint.path(), QStringLiteral("/g/calendar/v3/calendars/primary/events"));
}

TEST(Keychain, CachesReadsStoresInPlaceAndKeepsARefusedValueInMemoryOnly)
{
    FakeSecretStore store;
    Keychain keychain(store, QStringLiteral("svc"));
    EXPECT_FALSE(await(keychain.get(QStringLiteral("a"))));
    // A miss is not cached, so an item that turns up in the store later can still be found by this
    // keychain.
    EXPECT_FALSE(await(keychain.get(QStringLiteral("a"))));
    EXPECT_EQ(store.reads, 2) << "a missing item is asked for every time";

    await(keychain.set(QStringLiteral("v1"), QStringLiteral("a")));
    EXPECT_EQ(await(keychain.get(QStringLiteral("a"))), QStringLiteral("v1"));
    EXPECT_EQ(store.reads, 2) << "a value set this run comes from the cache";
    EXPECT_EQ(store.removes, 0) << "the item is overwritten in place, never deleted first";

    // No Secret Service: two refused writes, the old item untouched, the new value kept for this run only.
    store.refuseWrites = true;
    await(keychain.set(QStringLiteral("v2"), QStringLiteral("a")));
    EXPECT_TRUE(keychain.lastWriteFailed());
    EXPECT_TRUE(keychain.keptInMemoryOnly());
    // One write for v1 and two tries for v2 make three.
    EXPECT_EQ(store.writes, 3);
    EXPECT_EQ(LibrarySystemLog::lastWrittenForTesting(), QStringLiteral("Mivo: keychain add failed twice for a"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The same form is used below wherever a pair is the key.
    EXPECT_EQ((store.items[{QStringLiteral("svc"), QStringLiteral("a")}]), QStringLiteral("v1"));
    // Store and memory now disagree, and memory wins: the store still holds v1 while callers get
    // v2.
    EXPECT_EQ(await(keychain.get(QStringLiteral("a"))), QStringLiteral("v2"));

    // The store still accepts removals here, so neither the remembered v2 nor the older v1 may
    // come back afterwards.
    await(keychain.remove(QStringLiteral("a")));
    EXPECT_FALSE(keychain.keptInMemoryOnly());
    EXPECT_FALSE(await(keychain.get(QStringLiteral("a"))));
}

TEST(Keychain, AKeyringThatNeverAnswersCountsAsRefusedOnceTheAnswerLimitHasPassed)
{
    // A locked keyring whose unlock prompt nobody answers: no call of the store ever returns by itself.
    FakeSecretStore store;
    store.silent = true;
    // The third argument is the answer limit. It is kept at 50 ms because the calls below that
    // reach the silent store have to wait it out.
    Keychain keychain(store, QStringLiteral("svc"), std::chrono::milliseconds(50));
    await(keychain.set(QStringLiteral("v1"), QStringLiteral("a")));
    EXPECT_TRUE(keychain.lastWriteFailed());
    EXPECT_TRUE(keychain.keptInMemoryOnly());
    EXPECT_EQ(store.writes, 1) << "a store that did not answer is not asked again while its prompt may be open";
    // Answered from memory. The look-up of "b" below has nothing in memory, so it goes to the
    // silent store and ends as a miss once the limit has passed.
    EXPECT_EQ(await(keychain.get(QStringLiteral("a"))), QStringLiteral("v1"));
    EXPECT_FALSE(await(keychain.get(QStringLiteral("b"))));
    // The result is false because the store never confirmed the removal, even though the value is
    // gone for this run.
    EXPECT_FALSE(await(keychain.remove(QStringLiteral("a"))));
    EXPECT_FALSE(await(keychain.get(QStringLiteral("a")))) << "removed for this run although the store kept nothing";
    // The late answers come to nothing.
    store.answerAll();
    // The condition never holds, so this only keeps the event loop running for a while, giving the
    // late answers the chance to do damage before the last check.
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(await(keychain.get(QStringLiteral("a"))));
}

// A keychain that goes while the store still holds its calls (the application quits while the start-up's
// removal waits for the keyring): the late answers end those calls without touching it.
TEST(Keychain, LateAnswersAfterTheKeychainWentEndItsCalls)
{
    FakeSecretStore store;
    store.silent = true;
    // Declared outside the block so that this task outlives the keychain and can still be awaited
    // afterwards.
    std::vector<QCoro::Task<bool>> removals;
    {
        // With a limit of a minute the time-out plays no part here; the calls are still open when
        // the keychain goes, and the late answers are what ends them.
        auto keychain = std::make_unique<Keychain>(store, QStringLiteral("svc"), std::chrono::seconds(60));
        // Started and left, as the start-up's one-time removal is.
        [](Keychain& k) -> QCoro::Task<> { co_await k.remove(QStringLiteral("email")); }(*keychain);
        // The lambda object is a temporary that dies with this statement while its coroutine goes
        // on. The keychain is therefore passed as a parameter, which is kept in the coroutine
        // frame; a capture would be gone.
        [](Keychain& k) -> QCoro::Task<> { co_await k.set(QStringLiteral("v"), QStringLiteral("a")); }(*keychain);
        [](Keychain& k) -> QCoro::Task<> { (void)co_await k.get(QStringLiteral("b")); }(*keychain);
        removals.push_back(keychain->remove(QStringLiteral("c")));
        // Whatever the keychain held is overwritten once it is gone.
        keychain.reset();
        // Many small heap blocks make it likely that the freed memory is taken again, so a late
        // access would meet foreign data instead of old values that still look right.
        std::vector<std::unique_ptr<std::set<QString>>> reuse;
        for (int i = 0; i < 64; ++i)
            reuse.push_back(std::make_unique<std::set<QString>>(std::set<QString>{QStringLiteral("x%1").arg(i)}));
    }
    // Must come after the keychain is gone: the store answers the held calls now, and they resume
    // without their owner.
    store.answerAll();
    EXPECT_FALSE(await(std::move(removals.front()))) << "a call of a keychain that went answers no value";
    spinUntil([] { return false; }, 50);
    // The removals of "email" and "c" are the two. A third would mean that a late answer had
    // started another call.
    EXPECT_EQ(store.removes, 2);
}

// The real Secret Service of the test session: what one process stores, a fresh one (a relaunch) reads.
TEST(Keychain, TheSecretServiceKeepsTheTokenAcrossARelaunch)
{
    // The process id in the name keeps this run's item apart from those of other runs on the same
    // keyring.
    const QString service = QStringLiteral("example.mivo.test.%1").arg(QCoreApplication::applicationPid());
    {
        // The block ends the first store and keychain, so the reads further down cannot come from
        // their memory.
        KeychainSecretStore store;
        Keychain keychain(store, service);
        await(keychain.set(QStringLiteral("refresh-xyz"), QStringLiteral("refresh_token")));
        // Fatal on purpose: without a working service the keychain holds the value only in memory,
        // and the checks below would fail without saying why.
        ASSERT_FALSE(keychain.lastWriteFailed()) << "no Secret Service on the session bus (scripts/test-session starts one)";
    }
    KeychainSecretStore store;
    // Asks the store directly and not through a Keychain, whose cache could hide a value that was
    // never written.
    EXPECT_EQ(await(store.read(service, QStringLiteral("refresh_token"))), QStringLiteral("refresh-xyz"));
    EXPECT_TRUE(await(store.write(service, QStringLiteral("refresh_token"), QStringLiteral("refresh-2"))));
    EXPECT_EQ(await(store.read(service, QStringLiteral("refresh_token"))), QStringLiteral("refresh-2"));
    // Also tidies up the real keyring. The checks above it are not fatal, so this line is reached
    // even when one of them fails.
    await(store.remove(service, QStringLiteral("refresh_token")));
    EXPECT_FALSE(await(store.read(service, QStringLiteral("refresh_token"))));
}

TEST(GoogleAuthSignOut, ARefusedRemovalForgetsTheTokenForTheRunAndNoLaunchSignsInWithIt)
{
    FakeGoogleServer server;
    AuthFixture f(server);
    await(f.auth->signIn());
    ASSERT_EQ((f.secrets.items[tokenItem]), QStringLiteral("refresh-1"));
    // A relaunch is a new GoogleAuth over the same secrets and defaults. What the old object held
    // in memory is not carried over, so the mark in the defaults is the only way the new one can
    // learn of the sign-out.
    const auto relaunch = [&] {
        GoogleAuth::Options o;
        o.config = server.config();
        o.network = &f.network;
        o.secrets = &f.secrets;
        o.defaults = &f.defaults;
        o.openBrowser = f.browser.opener();
        return std::make_unique<GoogleAuth>(std::move(o));
    };
    const QString pending = GoogleAuth::signOutPendingKey();
    // The mark is tested by its presence, not by a false value: a finished sign-out leaves no key
    // behind.
    EXPECT_FALSE(f.defaults.contains(pending));

    // The keyring refuses: the token stays in it, but this run has forgotten it and says that sign-out was asked.
    f.secrets.refuseRemoves = true;
    await(f.auth->signOut());
    EXPECT_EQ((f.secrets.items[tokenItem]), QStringLiteral("refresh-1"));
    EXPECT_TRUE(f.defaults.value(pending).toBool());
    // Taken after the sign-in's own token request, so that the later comparison counts only
    // requests made by the restores.
    const size_t refreshes = server.to("/token").size();
    EXPECT_EQ(errorOf(f.auth->restore()), QStringLiteral("Not signed in."));
    // The next launches never sign in with it: while the keyring still refuses, and once it lets the token go.
    EXPECT_EQ(errorOf(relaunch()->restore()), QStringLiteral("Not signed in."));
    EXPECT_TRUE(f.defaults.value(pending).toBool());
    f.secrets.refuseRemoves = false;
    // The temporary object lives until the whole expression ends, and so through the await in
    // errorOf. This restore gets the pending removal done, which is why both the token and the
    // mark are gone below.
    EXPECT_EQ(errorOf(relaunch()->restore()), QStringLiteral("Not signed in."));
    EXPECT_EQ(server.to("/token").size(), refreshes) << "the kept token was never sent to Google";
    EXPECT_FALSE(f.secrets.items.count(tokenItem));
    EXPECT_FALSE(f.defaults.contains(pending));

    // A new sign-in whose token the keyring took clears the mark too, and its launch signs in again.
    f.secrets.refuseRemoves = true;
    // Kept in a variable because the same run has to sign in, sign out and sign in again.
    auto again = relaunch();
    await(again->signIn());
    await(again->signOut());
    EXPECT_TRUE(f.defaults.value(pending).toBool());
    f.secrets.refuseRemoves = false;
    // The mark has to go together with the new token; if it stayed, the next launch would throw
    // away a good sign-in.
    await(again->signIn());
    EXPECT_FALSE(f.defaults.contains(pending));
    EXPECT_EQ(await(relaunch()->restore()).email, QStringLiteral("ada@example.com"));
}

TEST(GoogleAuthPkce, VerifierAndChallengeHaveTheirFormAndTheKnownVector)
{
    const QString verifier = GoogleAuth::makeCodeVerifier();
    // 86 characters is the length of 64 bytes in base64url without padding: 512 bits at 6 per
    // character, rounded up.
    EXPECT_EQ(verifier.size(), 86);
    // A SHA-256 digest has 32 bytes, so 256 bits at 6 per character round up to 43.
    EXPECT_EQ(GoogleAuth::makeCodeChallenge(verifier).size(), 43);
    for (const QString& text : {verifier, GoogleAuth::makeCodeChallenge(verifier)})
        EXPECT_FALSE(text.contains('=') || text.contains('+') || text.contains('/'));
    // Two calls must differ, since a verifier belongs to one sign-in only.
    EXPECT_NE(GoogleAuth::makeCodeVerifier(), verifier);
    // The example pair from RFC 7636, which checks the hash and the encoding against values that
    // do not come from this code.
    EXPECT_EQ(GoogleAuth::makeCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GoogleAuthSignIn, BrowserPkceStateExchangeAndProfile)
{
    FakeGoogleServer server;
    AuthFixture f(server);
    const GoogleAccount account = await(f.auth->signIn());
    EXPECT_EQ(account, (GoogleAccount{"ada@example.com", QStringLiteral("Ada"), QStringLiteral("https://p.example/a=s256-c")}));
    EXPECT_EQ(f.defaults.value("mivo.profile.email").toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ((f.secrets.items[tokenItem]), QStringLiteral("refresh-1"));
    EXPECT_EQ(f.defaults.value("mivo.grantedScopes").toStringList().size(), 2);

    // Fatal, because the address of the first opened page is indexed right below.
    ASSERT_EQ(f.browser.opened.size(), 1u);
    const QUrlQuery asked(f.browser.opened[0]);
    const QStringList names = [&] {
        QStringList n;
        for (const auto& [k, v] : asked.queryItems())
            n << k;
        return n;
    }();
    // The list is compared in order as well, so moving a parameter in the request fails here even
    // though a server would not mind.
    EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                  "code_challenge_method", "access_type", "prompt", "state"}));
    EXPECT_EQ(f.browser.opened[0].path(), QStringLiteral("/o/oauth2/v2/auth"));
    // Decoded fully, so that it can be compared as plain text with the form item of the token
    // request further down.
    const QString redirect = asked.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    EXPECT_TRUE(redirect.startsWith(QStringLiteral("http://127.0.0.1:")));
    // 43 base64url characters can carry 32 bytes. This is a lower bound, so a longer state passes
    // too.
    EXPECT_GE(asked.queryItemValue("state").size(), 43);

    const auto token = server.to("/token");
    ASSERT_EQ(token.size(), 1u);
    const QString verifier = token[0].formItem("code_verifier");
    EXPECT_EQ(verifier.size(), 86);
    // Ties the two requests together: the challenge shown to the browser must be the one computed
    // from the verifier that is sent later.
    EXPECT_EQ(GoogleAuth::makeCodeChallenge(verifier), asked.queryItemValue("code_challenge"));
    EXPECT_EQ(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(token[0].formItem("redirect_uri"), redirect) << "the same redirect text in both requests";
    EXPECT_EQ(token[0].formItem("code"), QStringLiteral("the-code"));
    EXPECT_EQ(token[0].formItem("grant_type"), QStringLiteral("authorization_code"));
    // Looks at the raw body, because formItem gives the decoded value and would not show whether
    // the colons and slashes were percent-encoded.
    EXPECT_TRUE(QString::fromLatin1(token[0].body).contains(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A")));
    // The profile is read with the access token that the exchange has just returned.
    EXPECT_EQ(server.to("/oauth2/v3/userinfo")[0].headers.at("authorization"), "Bearer access-1");
    // The browser's page comes back after the sign-in is done with it: the answer is on its way, not there yet.
    ASSERT_TRUE(spinUntil([&] { return !f.browser.statuses.empty(); }));
    EXPECT_EQ(f.browser.statuses, (std::vector<int>{200}));
    EXPECT_FALSE(f.auth->isSigningIn());
}

TEST(GoogleAuthSignIn, AForgedCallbackIsRefusedAndOnlyOneCallbackIsTaken)
{
    LoopbackRedirect redirect(QStringLiteral("good-state"));
    // Listening comes first, since the requests below are sent to the address of the open
    // listener.
    ASSERT_TRUE(redirect.listen());
    QNetworkAccessManager network;
    std::vector<int> statuses;
    auto get = [&](const QString& pathAndQuery) {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(redirect.redirectURI() + pathAndQuery)));
        // The reply pointer is captured by value because the local variable is gone when the
        // signal arrives. The statuses are captured by reference and live until the end of the
        // test.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            reply->deleteLater();
        });
    };
    get(QStringLiteral("/?code=evil&state=bad-state"));
    get(QStringLiteral("/?code=evil"));
    get(QStringLiteral("/favicon.ico"));
    ASSERT_TRUE(spinUntil([&] { return statuses.size() == 3; }));
    // A wrong state and a missing state both give 400, and a path other than the root gives 404.
    // None of the three uses up the one callback.
    EXPECT_EQ(statuses, (std::vector<int>{400, 400, 404}));
    EXPECT_TRUE(redirect.isListening());
    get(QStringLiteral("/?code=good&state=good-state"));
    // The text is the query as it arrived, without the question mark; splitting it into code and
    // error is left to the caller.
    EXPECT_EQ(await(redirect.callback()), QStringLiteral("code=good&state=good-state"));
    EXPECT_FALSE(redirect.isListening()) << "one callback, then the listener closes";
}

TEST(GoogleAuthSignIn, CallbackTextsFailuresCancelAndTimeLimit)
{
    struct Case {
        QString query;
        QString error;
    };
    // The cases turn on a key without "=" against a key with an empty value. A bare "error" is no
    // error, so that sign-in succeeds, while "error=" fails with an empty reason. With
    // "code&code=c" the first item counts, and since it has no value, the second does not help.
    const Case cases[] = {
        {"error=access_denied&code=c", "Google sign-in failed: access_denied"},
        {"error&code=c", "<no error>"},
        {"error=&code=c", "Google sign-in failed: "},
        {"code&code=c", "Google returned no authorization code."},
        {"scope=x", "Google returned no authorization code."},
    };
    for (const Case& c : cases) {
        // A new server and fixture for each case, so a case that signs in leaves nothing behind
        // for the next.
        FakeGoogleServer server;
        AuthFixture f(server);
        f.browser.callbackQuery = c.query;
        EXPECT_EQ(errorOf(f.auth->signIn()), c.error) << c.query.toStdString();
    }

    FakeGoogleServer server;
    {
        AuthFixture f(server);
        // The opener reports failure, so sign-in ends at once instead of waiting for a callback.
        f.browser.opens = false;
        EXPECT_EQ(errorOf(f.auth->signIn()), QStringLiteral("Could not open the sign-in window."));
    }
    {
        // No refresh token in the reply: the access token stays, nothing is stored.
        server.script("/token", {200, R"({"access_token":"a2","expires_in":3600})"});
        // Created after the reply was queued on the shared server; the queued reply serves one
        // request, and the later blocks get the standing one again.
        AuthFixture f(server);
        EXPECT_EQ(errorOf(f.auth->signIn()), QStringLiteral("Google did not return a refresh token. Remove Mivo at "
                                                             "myaccount.google.com/connections and sign in again."));
        EXPECT_EQ(f.auth->accessToken(), QStringLiteral("a2"));
        EXPECT_TRUE(f.secrets.items.empty());
    }
    {
        // The user gives up: cancelling ends in the cancellation, and the listener is gone.
        AuthFixture f(server);
        f.browser.answer = false;
        // The timer fires from the event loop that the await below keeps running, so the cancel
        // arrives while signIn is waiting for the browser.
        QTimer::singleShot(50, [&] { f.auth->cancelSignIn(); });
        EXPECT_EQ(errorOf(f.auth->signIn()), QStringLiteral("<cancelled>"));
        EXPECT_FALSE(f.auth->isSigningIn());
    }
    {
        // The browser never comes back: the time limit cancels.
        GoogleAuth::Options o;
        // These objects are handed over by pointer and so are declared before the GoogleAuth,
        // which is destroyed first.
        QNetworkAccessManager network;
        FakeSecretStore secrets;
        MemoryUserDefaults defaults;
        FakeBrowser browser;
        browser.answer = false;
        o.config = server.config();
        o.network = &network;
        o.secrets = &secrets;
        o.defaults = &defaults;
        o.openBrowser = browser.opener();
        // Running out of time ends in the same cancellation as the user's own cancel, so a caller
        // cannot tell the two apart by the exception type.
        o.signInTimeLimitMs = 100;
        GoogleAuth auth(std::move(o));
        EXPECT_EQ(errorOf(auth.signIn()), QStringLiteral("<cancelled>"));
    }
    {
        AuthFixture f(server);
        GoogleAuth::Options o;
        // The ending is valid, so only the placeholder start makes this id unusable.
        o.config = server.config(QStringLiteral("REPLACE_ME.apps.googleusercontent.com"));
        o.network = &f.network;
        o.secrets = &f.secrets;
        o.defaults = &f.defaults;
        o.openBrowser = f.browser.opener();
        GoogleAuth unconfigured(std::move(o));
        EXPECT_EQ(errorOf(unconfigured.signIn()), GoogleConfig::notConfiguredMessage());
        EXPECT_EQ(errorOf(unconfigured.restore()), GoogleConfig::notConfiguredMessage());
        EXPECT_TRUE(f.browser.opened.empty()) << "nothing opens without a client id";
    }
}

TEST(GoogleAuthTokens, OneSharedRefreshTheSixtySecondEdgeAndTokenErrors)
{
    FakeGoogleServer server;
    AuthFixture f(server);
    // Without a refresh token nothing can be refreshed. The sentence differs from the "Not signed
    // in." that restore gives for the same state.
    EXPECT_EQ(errorOf(f.auth->validAccessToken()), QStringLiteral("Sign in to create meetings."));
    f.storeRefreshToken();

    // Three clients at once while the token is cold: one token request, one token for all.
    server.hold = true;
    // Each waiting caller adds one entry, so the size also tells how many have been answered.
    std::vector<QString> tokens;
    // Each coroutine runs until it first has to wait, so all three are waiting before the server
    // answers. The pointers are parameters, not captures, because the lambda object dies at the
    // end of the statement.
    for (int i = 0; i < 3; ++i)
        [](GoogleAuth* auth, std::vector<QString>* out) -> QCoro::Task<> {
            const QString token = co_await auth->validAccessToken();
            out->push_back(token);
        }(f.auth.get(), &tokens);
    // The held reply keeps the refresh open while the callers pile up. The count after all three
    // have finished is what proves that no second request followed.
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 1; }));
    server.hold = false;
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 3; }));
    EXPECT_EQ(tokens, (std::vector<QString>(3, QStringLiteral("access-1"))));
    EXPECT_EQ(server.count("/token"), 1);
    EXPECT_EQ(server.to("/token")[0].formItem("grant_type"), QStringLiteral("refresh_token"));

    const QDateTime now = QDateTime::currentDateTime();
    // 62 seconds and not 61 leaves room for the time that passes between reading the clock and the
    // check.
    f.auth->setAccessTokenForTesting(QStringLiteral("warm"), now.addSecs(62));
    EXPECT_EQ(await(f.auth->validAccessToken()), QStringLiteral("warm"));
    // The clock only moves on from here, so at most 60 s are left when the token is checked.
    f.auth->setAccessTokenForTesting(QStringLiteral("edge"), now.addSecs(60));
    EXPECT_EQ(await(f.auth->validAccessToken()), QStringLiteral("access-1")) << "exactly 60 s left refreshes";

    struct Case {
        FakeGoogleServer::Reply reply;
        QString error;
    };
    // A body without an error code gives the status sentence, a code with a description gives
    // "code: description", and a code alone stands by itself. The last reply lacks expires_in, so
    // even a 200 is refused as badly formed.
    const Case cases[] = {
        {{400, "<html>no</html>"}, "Google returned 400."},
        {{400, "{}"}, "Google returned 400."},
        {{401, R"({"error":"invalid_client","error_description":"Unknown client."})"}, "invalid_client: Unknown client."},
        {{500, R"({"error":"server_error"})"}, "server_error"},
        {{200, R"({"access_token":"x"})"}, "The data couldn't be read because it isn't in the correct format."},
    };
    for (const Case& c : cases) {
        server.script("/token", c.reply);
        // Without this a token that is still valid would answer the call and the scripted reply
        // would never be fetched.
        f.auth->clearAccessToken();
        EXPECT_EQ(errorOf(f.auth->validAccessToken()), c.error);
        EXPECT_TRUE(f.secrets.items.count(tokenItem)) << "only invalid_grant forgets the token";
    }
}

TEST(GoogleAuthTokens, InvalidGrantForgetsTheTokenAndADeadServerKeepsIt)
{
    FakeGoogleServer server;
    AuthFixture f(server);
    f.storeRefreshToken();
    // Counts the signal over the whole test, so the 1 checked at the end also shows that the
    // network failures before it raised none.
    int expired = 0;
    QObject::connect(f.auth.get(), &GoogleAuth::sessionExpired, [&] { ++expired; });

    server.kill();
    EXPECT_EQ(errorOf(f.auth->validAccessToken()), QStringLiteral("<network>"));
    EXPECT_TRUE(f.secrets.items.count(tokenItem));
    EXPECT_EQ(errorOf(f.auth->restore()), QStringLiteral("<network>")) << "no offline restore";
    EXPECT_TRUE(f.secrets.items.count(tokenItem));
    server.revive();
    // The server dies in the middle of its token reply: a network failure, not a reply to read.
    FakeGoogleServer::Reply cut = server.standing["/token"];
    // A copy of the normal reply with only the cut added, so the broken connection alone causes
    // the failure.
    cut.cutAfter = 10;
    server.script("/token", cut);
    EXPECT_EQ(errorOf(f.auth->validAccessToken()), QStringLiteral("<network>"));
    EXPECT_TRUE(f.secrets.items.count(tokenItem));

    server.script("/token", {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})"});
    // The server's own description is replaced by this sentence. In the same step the stored token
    // goes and sessionExpired is raised.
    EXPECT_EQ(errorOf(f.auth->validAccessToken()), QStringLiteral("Your Google session expired. Sign in again."));
    EXPECT_FALSE(f.secrets.items.count(tokenItem));
    EXPECT_EQ(expired, 1);
    // The refresh token is gone now, so the call fails as it does for a user who never signed in.
    EXPECT_EQ(errorOf(f.auth->validAccessToken()), QStringLiteral("Sign in to create meetings."));
}

TEST(GoogleAuthRestore, ProfileFallbacksAndSignOut)
{
    FakeGoogleServer server;
    AuthFixture f(server);
    EXPECT_EQ(errorOf(f.auth->restore()), QStringLiteral("Not signed in."));
    f.storeRefreshToken();

    // The profile read fails: the cached profile stands in; with nothing cached the e-mail is empty.
    server.script("/oauth2/v3/userinfo", {500, "{}"});
    GoogleAccount bare = await(f.auth->restore());
    // Restore succeeds without any profile: a valid token is enough, and a caller has to cope with
    // an empty e-mail.
    EXPECT_EQ(bare.email, QString());
    EXPECT_EQ(bare.displayName(), QString());
    f.defaults.setValue("mivo.profile.email", "grace@example.com");
    f.defaults.setValue("mivo.profile.name", "Grace");
    // A 200 without an e-mail counts as a failed profile read, so the cached name wins over the
    // "No mail" in the reply.
    server.script("/oauth2/v3/userinfo", {200, R"({"name":"No mail"})"});
    EXPECT_EQ(await(f.auth->restore()), (GoogleAccount{"grace@example.com", QStringLiteral("Grace"), std::nullopt}));

    // A good profile replaces the cache; an insecure picture address is dropped.
    server.script("/oauth2/v3/userinfo", {200, R"({"email":"ada@example.com","picture":"http://p.example/a"})"});
    // The reply has no name, and the cached "Grace" is not mixed in: the new profile replaces the
    // old one as a whole.
    EXPECT_EQ(await(f.auth->restore()), (GoogleAccount{"ada@example.com", std::nullopt, std::nullopt}));
    EXPECT_FALSE(f.defaults.contains("mivo.profile.name"));
    EXPECT_EQ(f.auth->cachedEmail(), QStringLiteral("ada@example.com"));

    // Sign-out revokes with an encoded body, and offline still forgets everything.
    await(f.auth->signOut());
    // A token with "/", "+" and "=" in it, the characters that a form body has to encode.
    f.storeRefreshToken(QStringLiteral("r/1+2="));
    await(f.auth->signOut());
    const auto revoke = server.to("/revoke");
    ASSERT_EQ(revoke.size(), 2u);
    EXPECT_EQ(revoke[0].body, "token=refresh-1");
    // "/" becomes %2F, "+" becomes %2B and "=" becomes %3D. A bare "+" would be read as a space
    // and the wrong token would be revoked.
    EXPECT_EQ(revoke[1].body, "token=r%2F1%2B2%3D");
    EXPECT_FALSE(f.secrets.items.count(tokenItem));
    for (const char* key : {"mivo.profile.email", "mivo.grantedScopes", "mivo.profile.name", "mivo.profile.picture"})
        EXPECT_FALSE(f.defaults.contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(f.auth->accessToken());

    f.storeRefreshToken();
    server.kill();
    // The revoke request cannot get through here; the local removal must not depend on it.
    await(f.auth->signOut());
    EXPECT_FALSE(f.secrets.items.count(tokenItem));
    // An empty name counts like a missing one, so the part of the address before the "@" is shown.
    EXPECT_EQ((GoogleAccount{"ada.l@example.com", QStringLiteral(""), std::nullopt}).displayName(), QStringLiteral("ada.l"));
}
