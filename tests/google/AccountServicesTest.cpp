#include "Await.h"
#include "FakeGoogle.h"
#include "core/GoogleAccountServices.h"
#include "doubles/FixtureAppModel.h"
#include "google/MeetService.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<GoogleAccountServices> services(FakeGoogleServer& server, MemoryUserDefaults& defaults, FakeBrowser& browser)
{
    GoogleAccountServices::Options o;
    o.config = server.config();
    o.defaults = &defaults;
    o.openBrowser = browser.opener();
    return std::make_unique<GoogleAccountServices>(std::move(o));
}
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
        auto first = services(server, defaults, browser);
        const GoogleAuthResult signedIn = finished([&](auto done) { first->signIn(done); });
        ASSERT_TRUE(signedIn.account);
        EXPECT_EQ(signedIn.account->email, QStringLiteral("ada@example.com"));
        ASSERT_FALSE(first->keptInMemoryOnly()) << "no Secret Service on the session bus (scripts/test-session starts one)";
    }
    KeychainSecretStore store;
    EXPECT_EQ(await(store.read(QStringLiteral("example.mivo.mac.oauth"), QStringLiteral("refresh_token"))),
              QStringLiteral("refresh-1"));

    auto relaunched = services(server, defaults, browser);
    const GoogleAuthResult restored = finished([&](auto done) { relaunched->restore(done); });
    ASSERT_TRUE(restored.account);
    EXPECT_EQ(browser.opened.size(), 1u) << "no second browser sign-in";
    EXPECT_EQ(server.to("/token").back().formItem("refresh_token"), QStringLiteral("refresh-1"));

    std::optional<QString> link;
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
    relaunched->signIn([&](const GoogleAuthResult& r) { cancelled = r; });
    relaunched->cancelSignIn();
    ASSERT_TRUE(spinUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_FALSE(cancelled->error);
}

TEST(AccountServices, AnExpiredSessionClearsWhatCameFromTheAccount)
{
    ScopedVirtualTime time;
    FixtureAppModel f;
    f->start();
    time.clock.advance(0);
    f->setAccount(GoogleAccount{"ada@example.com", {}, {}});
    WarmLinkCache::store(f.defaults, QStringLiteral("https://meet.example/warm"));
    f->setLastMeetingURL(QStringLiteral("https://meet.example/last"));
    ASSERT_TRUE(f.google->onSessionExpired) << "the model listens for a refused sign-in";
    f.trace->calls.clear();
    f.google->onSessionExpired();
    EXPECT_EQ(f->status(), StatusMessage::error(QStringLiteral("Your Google session expired. Sign in again.")));
    EXPECT_TRUE(f->googleNeedsReconnect());
    EXPECT_FALSE(f->hasWarmLink());
    EXPECT_FALSE(WarmLinkCache::peek(f.defaults));
    EXPECT_FALSE(f->lastMeetingURL());
    EXPECT_TRUE(f.trace->calls.contains("calendar.refreshCalendar"));

    f.google->signInAnswer = GoogleAuthResult{GoogleAccount{"ada@example.com", {}, {}}, {}, false};
    f->signIn();
    time.clock.advance(0);
    EXPECT_FALSE(f->googleNeedsReconnect());
}
