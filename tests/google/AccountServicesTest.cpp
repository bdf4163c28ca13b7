/*
 * Follows a Google sign-in from the browser to the keyring at three levels: the services on the
 * session's Secret Service, the account state above a secret store that stays silent, and the
 * application model when a session expires. In the first two, a loopback server plays Google and a
 * fake browser follows the authorization address straight back to the redirect, so a whole sign-in
 * runs without a person. Results arrive through callbacks, and the tests turn the event loop, or
 * advance a virtual clock, until they do.
 */
#include "Await.h"
#include "FakeGoogle.h"
#include "services/GoogleAccountServices.h"
#include "doubles/FixtureAppModel.h"
#include "services/GoogleAccountState.h"
#include "google/MeetService.h"

#include <gtest/gtest.h>

namespace {
// Names no secret store, so the services use their own. The server, defaults and browser are
// passed by reference and must outlive the result; giving the same ones to a second call is what
// makes it a relaunch.
std::unique_ptr<GoogleAccountServices> services(FakeGoogleServer& server, MemoryUserDefaults& defaults, FakeBrowser& browser)
{
    GoogleAccountServices::Options o;
    o.config = server.config();
    o.defaults = &defaults;
    o.openBrowser = browser.opener();
    return std::make_unique<GoogleAccountServices>(std::move(o));
}
// Turns a callback call into a plain return value: `start` is handed the callback, and the event
// loop runs until it has been called. If no answer comes in time the result is empty, so callers
// assert on its account first.
GoogleAuthResult finished(const std::function<void(std::function<void(const GoogleAuthResult&)>)>& start)
{
    std::optional<GoogleAuthResult> result;
    start([&](const GoogleAuthResult& r) { result = r; });
    spinUntil([&] { return result.has_value(); });
    return result.value_or(GoogleAuthResult{});
}
} // namespace

// The application's own Google services on the session's Secret Service: the refresh token of a sign-in is
// there for the next launch, whose restore signs in without a browser.
TEST(AccountServices, TheSignInSurvivesARelaunchThroughTheSecretService)
{
    FakeGoogleServer server;
    MemoryUserDefaults defaults;
    FakeBrowser browser;
    {
        // Lives only in this block, so nothing it held in memory can help the relaunched services
        // below.
        auto first = services(server, defaults, browser);
        const GoogleAuthResult signedIn = finished([&](auto done) { first->signIn(done); });
        ASSERT_TRUE(signedIn.account);
        EXPECT_EQ(signedIn.account->email, QStringLiteral("ada@example.com"));
        // With the token held only in memory, the checks after this block could not succeed, so
        // the test stops here and names the likely cause.
        ASSERT_FALSE(first->keptInMemoryOnly()) << "no Secret Service on the session bus (scripts/test-session starts one)";
    }
    // A store object of its own reads the item, which shows that the token left the services. Its
    // value is the one the fake server gives out at /token.
    KeychainSecretStore store;
    EXPECT_EQ(await(store.read(QStringLiteral("example.mivo.mac.oauth"), QStringLiteral("refresh_token"))),
              QStringLiteral("refresh-1"));

    auto relaunched = services(server, defaults, browser);
    const GoogleAuthResult restored = finished([&](auto done) { relaunched->restore(done); });
    ASSERT_TRUE(restored.account);
    EXPECT_EQ(browser.opened.size(), 1u) << "no second browser sign-in";
    // The sign-in made the first token request with a code. The last one carries the stored
    // refresh token, so the restore took it from the keyring.
    EXPECT_EQ(server.to("/token").back().formItem("refresh_token"), QStringLiteral("refresh-1"));

    std::optional<QString> link;
    // Kept apart from the link, because an empty link is an answer too and the wait must end on
    // it.
    bool made = false;
    relaunched->createSpace([&](const std::optional<QString>& l) { link = l; made = true; });
    ASSERT_TRUE(spinUntil([&] { return made; }));
    EXPECT_EQ(link, QStringLiteral("https://meet.example/abc-defg-hij"));

    bool out = false;
    relaunched->signOut([&] { out = true; });
    ASSERT_TRUE(spinUntil([&] { return out; }));
    EXPECT_FALSE(await(store.read(QStringLiteral("example.mivo.mac.oauth"), QStringLiteral("refresh_token"))));

    // A closed browser sign-in is a cancellation, not an error.
    browser.answer = false;
    std::optional<GoogleAuthResult> cancelled;
    // The browser records the address but never calls the redirect, so this sign-in stays pending
    // until it is cancelled.
    relaunched->signIn([&](const GoogleAuthResult& r) { cancelled = r; });
    relaunched->cancelSignIn();
    ASSERT_TRUE(spinUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_FALSE(cancelled->error);
}

// A locked keyring whose unlock prompt is left open: the sign-in's write never comes back, and "signing in" ends
// once the answer limit has passed, signed in for this run with a message that says so.
TEST(AccountServices, AnUnansweredKeyringPromptEndsSigningInWithAMessage)
{
    FakeGoogleServer server;
    MemoryUserDefaults defaults;
    FakeBrowser browser;
    FakeSecretStore secrets;
    secrets.silent = true;
    GoogleAccountServices::Options o;
    o.config = server.config();
    o.defaults = &defaults;
    o.secrets = &secrets;
    o.openBrowser = browser.opener();
    // Short, so that the unanswered write gives up quickly; the waits below allow far longer than
    // this.
    o.keyringAnswerLimit = std::chrono::milliseconds(200);
    GoogleAccountServices google(std::move(o));
    QNetworkAccessManager network;
    GoogleAccountState::Inputs in;
    in.google = &google;
    in.defaults = &defaults;
    in.network = &network;
    GoogleAccountState account(std::move(in));
    std::vector<StatusMessage> statuses;
    // Connected before the sign-in starts, so that no message is missed.
    QObject::connect(&account, &GoogleAccountState::statusReported, [&](const StatusMessage& m) { statuses.push_back(m); });
    account.signIn();
    EXPECT_TRUE(account.isSigningIn());
    ASSERT_TRUE(spinUntil([&] { return !account.isSigningIn(); }, 60000));
    EXPECT_TRUE(account.isSignedIn());
    EXPECT_TRUE(account.googleSignInInMemoryOnly());
    // Calling back() on an empty vector is undefined, so the test must stop here if no message
    // came.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(),
              StatusMessage::neutral(QStringLiteral("Signed in for this run only: the keyring did not keep the sign-in")));
    // Sign-out asks the same silent keyring: it says that the sign-in could not be removed.
    account.signOut();
    ASSERT_TRUE(spinUntil([&] { return !account.isSignedIn(); }, 60000));
    EXPECT_EQ(statuses.back(), StatusMessage::error(QStringLiteral(
                                   "Signed out, but the keyring would not remove the sign-in. Mivo won't use it again.")));
    // Answers the calls still held while the objects that made them are alive.
    secrets.answerAll();
}

TEST(AccountServices, AnExpiredSessionClearsWhatCameFromTheAccount)
{
    // Created before the application model, so that the model starts on the virtual clock.
    // Advancing by 0 runs what is already due without waiting.
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->start();
    time.clock.advance(0);
    // The account, the warm link and the last meeting's address are all put in place first, so
    // that finding them gone later means something.
    f->googleAccount().setAccount(GoogleAccount{"ada@example.com", {}, {}});
    WarmLinkCache::store(f.defaults, QStringLiteral("https://meet.example/warm"));
    f->googleAccount().setLastMeetingURL(QStringLiteral("https://meet.example/last"));
    ASSERT_TRUE(f.google->onSessionExpired) << "the model listens for a refused sign-in";
    // Drops the calls made while starting, so that the calendar refresh found below comes from the
    // expiry.
    f.trace->calls.clear();
    f.google->onSessionExpired();
    EXPECT_EQ(f->statusLine()->status(), StatusMessage::error(QStringLiteral("Your Google session expired. Sign in again.")));
    EXPECT_TRUE(f->googleAccount().googleNeedsReconnect());
    EXPECT_FALSE(f->googleAccount().hasWarmLink());
    // The warm link has to leave the stored defaults as well as the account state, or a later
    // start could find it again.
    EXPECT_FALSE(WarmLinkCache::peek(f.defaults));
    EXPECT_FALSE(f->googleAccount().lastMeetingURL());
    EXPECT_TRUE(f.trace->calls.contains("calendar.refreshCalendar"));

    // The scripted answer carries an account and no error; once it is delivered, the request to
    // reconnect goes away.
    f.google->signInAnswer = GoogleAuthResult{GoogleAccount{"ada@example.com", {}, {}}, {}, false};
    f->googleAccount().signIn();
    time.clock.advance(0);
    EXPECT_FALSE(f->googleAccount().googleNeedsReconnect());
}
