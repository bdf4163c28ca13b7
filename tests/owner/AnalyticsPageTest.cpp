// The analytics page's state: its subtitle and message card from the client's state, the stored and the preview
// range, the copy buttons' timing on the clock seam, the crash rows' states across replies, and its lifetime's
// polling and activation refreshes against a loopback server.
#include "owner/AnalyticsPage.h"

#include "base/TimeSource.h"
#include "doubles/FakeSecretStore.h"
#include "owner/Replies.h"
#include "owner/StatsServer.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"

#include <QLocale>
#include <QTimeZone>

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using Kind = OwnerAnalytics::Kind;

namespace {

// Owns what the client is given by pointer and builds the client from it. Most tests here set the
// client's state and data by hand; the polling test passes a loopback address and enables the
// client.
struct Fixture {
    explicit Fixture(QUrl endpoint = QUrl(QStringLiteral("https://mivo.example/api/analytics")), bool enabled = false)
    {
        // The password is filed under the endpoint's host followed by /stats, so the entry also
        // matches when a test passes a server of its own.
        store.items[{QStringLiteral("Mivo stats"), endpoint.host() + QStringLiteral("/stats")}] = QStringLiteral("pw");
        OwnerAnalytics::Options o;
        o.enabled = enabled;
        o.endpoint = endpoint;
        o.secrets = &store;
        o.network = &network;
        o.defaults = &defaults;
        o.clipboard = &copies;
        analytics = std::make_unique<OwnerAnalytics>(o);
    }
    // Goes through the steps the QML engine takes for a parser-status object, with the client set
    // before completion. The page keeps using this fixture's client, so it must be destroyed
    // first; the tests get that by declaring it after the fixture.
    std::unique_ptr<AnalyticsPage> page()
    {
        auto p = std::make_unique<AnalyticsPage>();
        p->classBegin();
        p->setAnalytics(analytics.get());
        p->componentComplete();
        return p;
    }
    FakeSecretStore store;
    QNetworkAccessManager network;
    // Shared by the pages one fixture makes, which is how a second page can stand for a restart.
    MemoryUserDefaults defaults;
    // Keeps every text the dashboard copies, in order.
    struct Copies final : Clipboard {
        // Keeps the first item of each call, read as UTF-8, so the list of items must not be
        // empty.
        bool setItems(const std::vector<Item>& items) override
        {
            texts << QString::fromUtf8(items.front().second);
            return true;
        }
        [[nodiscard]] std::vector<Item> items() const override { return {}; }
        QStringList texts;
    } copies;
    // Declared last and therefore destroyed first, while the store, network, defaults and
    // clipboard it points to still exist.
    std::unique_ptr<OwnerAnalytics> analytics;
};

// Decodes anew on each call, so a test can change its copy without affecting another.
OwnerAnalyticsData reply()
{
    return OwnerAnalyticsData::decode(Replies::json(Replies::full()));
}

} // namespace

TEST(AnalyticsPage, SubtitleAndCardFollowTheClient)
{
    ScopedVirtualTime time;
    // Starting at half past the minute puts the next minute boundary 30 seconds away, which the
    // clock step further down relies on.
    time.clock.setNow(QDateTime(QDate(2026, 10, 15), QTime(18, 0, 30), QTimeZone::utc()));
    Fixture f;
    auto page = f.page();
    OwnerAnalytics& a = *f.analytics;
    EXPECT_EQ(page->subtitle(), QStringLiteral("Connecting to mivo.example\u2026"));
    EXPECT_EQ(page->cardText(), QStringLiteral("Getting the latest numbers\u2026"));
    EXPECT_FALSE(page->hasData());

    a.setState({Kind::noPassword, {}});
    EXPECT_EQ(page->subtitle(), QStringLiteral("Not connected"));
    EXPECT_TRUE(page->cardText().startsWith(QLatin1String("Mivo Owner couldn't read the stats password.")));
    // The card must hold a complete command whose attributes match the entry that is looked up,
    // with the account built from host and path as in the fixture.
    EXPECT_TRUE(page->cardText().contains(QLatin1String("secret-tool store --label=\"Mivo stats\" server \"Mivo stats\" "
                                                        "user \"mivo.example/stats\" type plaintext")));
    EXPECT_FALSE(page->cardText().contains(QLatin1String("macOS")));

    // Without data a failure is told on the card, with the retry sentence added to the client's
    // own text. Once data has arrived, the subtitle reports the failure instead, as the later
    // checks show.
    a.setState(OwnerAnalytics::State::failed(QStringLiteral("Couldn't reach mivo.example.")));
    EXPECT_EQ(page->cardText(), QStringLiteral("Couldn't reach mivo.example. Trying again every minute."));

    a.setData(reply());
    // This is 17:57:30. The page counts from 18:00:00, not 18:00:30, so 150 seconds pass as 2
    // whole minutes.
    a.setUpdatedAt(TimeSource::shared().now().addSecs(-180));
    a.setState({Kind::ready, {}});
    EXPECT_TRUE(page->hasData());
    // Two and a half minutes before the minute the page shows.
    EXPECT_EQ(page->subtitle(), QStringLiteral("Live from mivo.example \u00B7 updated 2 min ago"));
    a.setState(OwnerAnalytics::State::failed(QStringLiteral("x")));
    EXPECT_EQ(page->subtitle(), QStringLiteral("Offline \u00B7 last updated 2 min ago"));
    // The subtitle moves on at the minute boundary.
    int changes = 0;
    // Connected only now, so the state changes above aren't counted and the one signal comes from
    // the clock.
    QObject::connect(page.get(), &AnalyticsPage::statusChanged, [&changes] { ++changes; });
    // Brings the clock to exactly 18:01:00. From 17:57:30 that is 210 seconds, so the text moves
    // to 3 minutes.
    time.clock.advance(30'000);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page->subtitle(), QStringLiteral("Offline \u00B7 last updated 3 min ago"));

    const QDateTime minute(QDate(2026, 10, 15), QTime(18, 0), QTimeZone::utc());
    struct Ago { qint64 before; const char* text; };
    // Minutes are cut down, so 119 seconds are still 1. A time slightly in the future reads as
    // just now, and longer ages stay in minutes: 7200 seconds are 120, not 2 hours.
    for (const Ago& c : {Ago{59, "just now"}, Ago{-30, "just now"}, Ago{60, "1 min ago"}, Ago{119, "1 min ago"},
                         Ago{7200, "120 min ago"}})
        EXPECT_EQ(AnalyticsPage::ago(minute.addSecs(-c.before), minute), QString::fromUtf8(c.text)) << c.before;
}

TEST(AnalyticsPage, TheRangeIsStoredAndAPreviewRangeWins)
{
    Fixture f;
    // Stored before the page is made, so the page meets the unknown text when it starts.
    f.defaults.setValue(QStringLiteral("analytics.range"), QStringLiteral("decade"));
    auto page = f.page();
    EXPECT_EQ(page->range(), QStringLiteral("day")) << "an unknown stored text reads as Today";
    f.analytics->setData(reply());
    page->pickRange(QStringLiteral("week"));
    EXPECT_EQ(page->range(), QStringLiteral("week"));
    EXPECT_EQ(f.defaults.value(QStringLiteral("analytics.range")).toString(), QStringLiteral("week"));
    // The week has a per-day tile that the day lacks, so three tiles prove that the section was
    // built for the new range.
    EXPECT_EQ(page->downloads().value("tiles").toList().size(), 3) << "every section follows at once";
    // Another page (a restart) starts on the stored range; a preview range replaces it for display only.
    auto again = f.page();
    EXPECT_EQ(again->range(), QStringLiteral("week"));
    again->setPreviewRange(QStringLiteral("all"));
    EXPECT_EQ(again->range(), QStringLiteral("all"));
    // A pick under a preview is still stored, though the page goes on showing the preview's range.
    again->pickRange(QStringLiteral("month"));
    EXPECT_EQ(again->range(), QStringLiteral("all"));
    EXPECT_EQ(f.defaults.value(QStringLiteral("analytics.range")).toString(), QStringLiteral("month"));
    QStringList titles;
    for (const QVariant& o : again->rangeOptions())
        titles << o.toMap().value("title").toString();
    EXPECT_EQ(titles, (QStringList{"Today", "This week", "This month", "All time"}));
}

TEST(AnalyticsPage, CopiesReadCopiedForASecondAndAHalf)
{
    // Comes before the fixture so that the virtual clock is in place when the page is made and
    // outlives it.
    ScopedVirtualTime time;
    Fixture f;
    auto page = f.page();
    f.analytics->setData(reply());
    page->copyReport(QStringLiteral("aaaa"));
    ASSERT_EQ(f.copies.texts.size(), 1);
    EXPECT_TRUE(f.copies.texts[0].startsWith(QStringLiteral("4 times \u00B7 2 people \u00B7 1.0 (17)")));
    EXPECT_TRUE(f.copies.texts[0].endsWith(QLatin1String("\n\nCrash\n\nMivo  AppModel::stop() + 8")));
    EXPECT_EQ(page->copiedGroups(), QStringList{"aaaa"});
    // The second copy comes 1000 ms after the first. After 500 ms more the first wait of 1500 ms
    // is over and the mark goes, although the second copy is only 500 ms old: copying again
    // doesn't extend it.
    time.clock.advance(1000);
    page->copyReport(QStringLiteral("aaaa"));
    time.clock.advance(500);
    EXPECT_TRUE(page->copiedGroups().isEmpty()) << "the first copy's timer clears the row";

    page->copyLink(QStringLiteral("reddit"));
    EXPECT_EQ(f.copies.texts.last(), QStringLiteral("https://mivo.example/?ref=reddit"));
    EXPECT_EQ(page->copiedLink(), QStringLiteral("reddit"));
    // Unlike a report's, a link's mark survives an older wait. Reddit is copied at 0 ms and
    // LinkedIn at 700 ms; at 1500 ms Reddit's wait ends but the mark is LinkedIn's by then, and at
    // 2200 ms LinkedIn's own wait clears it.
    time.clock.advance(700);
    page->copyLink(QStringLiteral("linkedin"));
    EXPECT_EQ(page->copiedLink(), QStringLiteral("linkedin"));
    time.clock.advance(800);
    EXPECT_EQ(page->copiedLink(), QStringLiteral("linkedin")) << "Reddit's wait ends and changes nothing";
    time.clock.advance(700);
    EXPECT_EQ(page->copiedLink(), QString());
    // The row shows the address without its scheme, while the tooltip gives the full text that is
    // copied.
    const QVariantMap first = page->shareLinks().front().toMap();
    EXPECT_EQ(first.value("platform").toString(), QStringLiteral("X (Twitter)"));
    EXPECT_EQ(first.value("shown").toString(), QStringLiteral("mivo.example/?ref=x"));
    EXPECT_EQ(first.value("tooltip").toString(), QStringLiteral("Copy https://mivo.example/?ref=x"));
}

TEST(AnalyticsPage, CrashRowsKeepTheirStateByTheirSignatureAcrossReplies)
{
    Fixture f;
    auto page = f.page();
    f.analytics->setData(reply());
    page->toggleGroup(QStringLiteral("aaaa"));
    EXPECT_EQ(page->openGroups(), QStringList{"aaaa"});
    OwnerAnalyticsData newer = reply();
    newer.generatedAt = QStringLiteral("later");
    // This is a copy, not a reference: push_back may move the vector's elements, and the signature
    // is changed without touching the group it came from.
    auto second = newer.crashes->data->groups.front();
    second.signature = QStringLiteral("bbbb");
    newer.crashes->data->groups.push_back(second);
    f.analytics->setData(newer);
    EXPECT_EQ(page->openGroups(), QStringList{"aaaa"}) << "still listed: still open";
    // Removes "aaaa" and leaves "bbbb", so the open state has to go although the list isn't empty.
    newer.crashes->data->groups.erase(newer.crashes->data->groups.begin());
    f.analytics->setData(newer);
    EXPECT_TRUE(page->openGroups().isEmpty()) << "a group that left the list takes its state with it";
    page->toggleGroup(QStringLiteral("bbbb"));
    page->toggleGroup(QStringLiteral("bbbb"));
    EXPECT_TRUE(page->openGroups().isEmpty());

    // Without a crashes block the section is not connected, with the page's own message.
    newer.crashes.reset();
    f.analytics->setData(newer);
    const QVariantMap frame = page->crashes().value("frame").toMap();
    EXPECT_EQ(frame.value("show").toString(), QStringLiteral("off"));
    EXPECT_EQ(frame.value("message").toString(), QStringLiteral("Deploy the site to start receiving reports."));
    EXPECT_EQ(page->downloads().value("frame").toMap().value("show").toString(), QStringLiteral("content"));
}

TEST(AnalyticsPage, ThePagePollsWhileItLivesAndEachActivationRefreshesOnce)
{
    // Declared before the fixture, so the server outlives the client that sends requests to it.
    // Each request gets the same full reply.
    StatsServer server([](const StatsServer::Request&) {
        return std::optional<QByteArray>(StatsServer::reply(200, Replies::json(Replies::full())));
    });
    Fixture f(server.url(), true);
    {
        // The inner scope ends the page's life while the fixture and the client live on, so what
        // follows tests the client without a page.
        auto page = f.page();
        ASSERT_TRUE(spinUntil([&] { return f.analytics->kind() == Kind::ready; }));
        EXPECT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(page->subtitle(), QStringLiteral("Live from 127.0.0.1 \u00B7 updated just now"));
        page->activated();
        ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 2; }));
    }
    // Without the page nothing polls, and activation is the page's to answer.
    spinUntil([&] { return f.analytics->kind() == Kind::ready; });
    // The count is taken after waiting for the refresh that activation started, so its request
    // isn't mistaken for a new one.
    const size_t sent = server.requests.size();
    // The condition is never true, so this just runs the event loop for 300 ms and gives a stray
    // request time to reach the server.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(server.requests.size(), sent);
}
