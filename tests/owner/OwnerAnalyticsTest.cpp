// The statistics client against a loopback stand-in for the product web service: the fetch cycle's states, what
// a failure keeps, the password's life in memory, the poll loop and leaving the page, and the password read from
// the test session's real Secret Service.
#include "owner/OwnerAnalytics.h"

#include "doubles/FakeSecretStore.h"
#include "owner/StatsServer.h"
#include "owner/Replies.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using Kind = OwnerAnalytics::Kind;

namespace {

// The account under which the client looks up its password. It has the host but no port, so the
// one item fits every test server, whichever port it listens on.
const QString account = QStringLiteral("127.0.0.1/stats");

// Wires one client to a fake keyring, its own network manager and in-memory defaults. The options
// point into this object, so it must stay where it was built. The analytics member is declared
// last and so destroyed first, while everything it was given still exists. Construction is left to
// make(), so a test can first change the options or the stored items; refresh() needs make() to
// have run.
struct Client {
    explicit Client(const QUrl& endpoint, SecretStore* secrets = nullptr)
    {
        // The quotes in the password force the client to escape it properly when it builds the
        // JSON body.
        store.items[{QStringLiteral("Mivo stats"), account}] = QStringLiteral("s3cret \"pw\"");
        OwnerAnalytics::Options o;
        o.enabled = true;
        o.endpoint = endpoint;
        o.secrets = secrets ? secrets : &store;
        o.network = &network;
        o.defaults = &defaults;
        // The poll and keyring limits are short so that tests can wait them out, while the request
        // limit is long enough not to fail a slow machine. A test about timeouts shortens it for
        // itself.
        o.pollInterval = std::chrono::milliseconds(150);
        o.timeout = std::chrono::seconds(20);
        o.keyringAnswerLimit = std::chrono::milliseconds(200);
        options = o;
    }
    OwnerAnalytics& make()
    {
        analytics = std::make_unique<OwnerAnalytics>(options);
        return *analytics;
    }
    // Runs the event loop until the refresh has finished, so the state can be checked on the next
    // line. Tests that need to look in the middle of a refresh call the client directly and keep
    // the returned task.
    void refresh() { QCoro::waitFor(analytics->refresh()); }

    FakeSecretStore store;
    QNetworkAccessManager network;
    MemoryUserDefaults defaults;
    OwnerAnalytics::Options options;
    std::unique_ptr<OwnerAnalytics> analytics;
};

QByteArray ok() { return StatsServer::reply(200, Replies::json(Replies::full())); }

} // namespace

TEST(OwnerAnalytics, AReplyDecodesAndLaterFailuresKeepTheLastNumbers)
{
    LogCapture log;
    QByteArray next = ok();
    // The handler reads the variable at each request, so assigning a new reply changes what the
    // next refresh gets.
    StatsServer server([&next](const StatsServer::Request&) { return std::optional<QByteArray>(next); });
    Client c(server.url());
    OwnerAnalytics& a = c.make();
    EXPECT_EQ(a.kind(), Kind::idle);

    c.refresh();
    ASSERT_EQ(a.kind(), Kind::ready) << a.state().message.toStdString();
    ASSERT_TRUE(a.data());
    EXPECT_EQ(a.data()->site.data->downloads.month, 51);
    ASSERT_TRUE(a.updatedAt());
    const QDateTime first = *a.updatedAt();
    // The request: a POST of the password as JSON, and nothing else that carries it.
    ASSERT_EQ(server.requests.size(), 1u);
    const StatsServer::Request& r = server.requests.front();
    EXPECT_TRUE(r.head.startsWith("POST /api/analytics HTTP/1.1")) << r.head.toStdString();
    EXPECT_TRUE(r.head.toLower().contains("content-type: application/json"));
    // Comparing the whole parsed object also rules out further keys in the body.
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(), (QJsonObject{{"password", "s3cret \"pw\""}}));

    struct Case {
        QByteArray reply;
        QString message;
    };
    // A message from the server is shown word for word, tags included, but only if the error body
    // is a JSON object of texts. Otherwise the client names the host, without the port, and the
    // status. A 200 that can't be decoded gets a text of its own.
    const Case failures[] = {
        {StatsServer::reply(503, "<html>busy</html>"), QStringLiteral("127.0.0.1 answered 503.")},
        {StatsServer::reply(200, "not json"), QStringLiteral("127.0.0.1 sent numbers this version can't read.")},
        {StatsServer::reply(200, Replies::json({{"generatedAt", "x"}})), QStringLiteral("127.0.0.1 sent numbers this version can't read.")},
        {StatsServer::reply(500, R"({"message":"Database is down <b>now</b>"})"), QStringLiteral("Database is down <b>now</b>")},
        // A value that is not a text anywhere at the top level: no message.
        {StatsServer::reply(500, R"({"message":"x","code":7})"), QStringLiteral("127.0.0.1 answered 500.")},
        // A redirect is a refusal: the password is never carried on to another address.
        {StatsServer::reply(307, "", "Location: http://127.0.0.2:9/api/analytics\r\n"), QStringLiteral("127.0.0.1 answered 307.")},
    };
    // Counts on from the first successful request: the six failures must bring the total to 2, 3
    // and so on up to 7. A retry or a followed redirect would push it past the expected number.
    size_t sent = server.requests.size();
    for (const Case& f : failures) {
        next = f.reply;
        c.refresh();
        EXPECT_EQ(a.state(), OwnerAnalytics::State::failed(f.message));
        EXPECT_EQ(server.requests.size(), ++sent) << "one request a refresh, no retry and no redirect followed";
        EXPECT_EQ(a.data()->site.data->downloads.month, 51) << "the last numbers stay";
        EXPECT_EQ(*a.updatedAt(), first);
        EXPECT_TRUE(log.contains(QStringLiteral("owner analytics: ") + f.message)) << f.message.toStdString();
    }
    EXPECT_EQ(c.store.reads, 1) << "the password stays cached through failures other than a 401";

    // The next success replaces both the numbers and their time.
    QJsonObject changed = Replies::full();
    changed["generatedAt"] = "later";
    next = StatsServer::reply(200, Replies::json(changed));
    // The next time must be strictly later than the first, so the test waits until the clock has
    // moved on. Two replies within one millisecond would otherwise carry equal times.
    spinUntil([&] { return QDateTime::currentDateTime() > first; }, 1000);
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::ready);
    EXPECT_EQ(a.data()->generatedAt, QStringLiteral("later"));
    EXPECT_GT(*a.updatedAt(), first);
    // Only the part before the quotes is searched for, so a copy of the password with escaped
    // quotes would be found too.
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << "the password never reaches the log";
}

TEST(OwnerAnalytics, A401DropsThePasswordSoTheNextRefreshReadsTheKeyringAgain)
{
    int status = 401;
    StatsServer server([&status](const StatsServer::Request&) {
        return std::optional<QByteArray>(status == 401 ? StatsServer::reply(401, R"({"message":"Wrong password."})") : ok());
    });
    Client c(server.url());
    OwnerAnalytics& a = c.make();
    c.refresh();
    EXPECT_EQ(a.state(), OwnerAnalytics::State::failed(QStringLiteral("Wrong password.")));
    // No reply has succeeded yet, so there are no earlier numbers to keep.
    EXPECT_FALSE(a.data());
    EXPECT_EQ(c.store.reads, 1);
    // The owner fixes the item; the next refresh reads it and sends it.
    c.store.items[{QStringLiteral("Mivo stats"), account}] = QStringLiteral("fixed");
    status = 200;
    c.refresh();
    // The 401 cleared the cached password, so this refresh made a second read. With the old one
    // still cached, the corrected item would go unnoticed until a restart.
    EXPECT_EQ(c.store.reads, 2);
    EXPECT_EQ(a.kind(), Kind::ready);
    EXPECT_EQ(QJsonDocument::fromJson(server.requests.back().body).object().value("password").toString(), QStringLiteral("fixed"));
    c.refresh();
    EXPECT_EQ(c.store.reads, 2) << "a password that worked stays cached";
    EXPECT_EQ(c.store.writes, 0) << "the keyring is only ever read";
}

// A missing item, an empty one and one with undecodable bytes all end in the same state. None of
// them is remembered, which is why three refreshes make three reads and a repaired item works at
// once.
TEST(OwnerAnalytics, WithoutAUsableKeyringItemThereIsNoPasswordAndEachRefreshLooksAgain)
{
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); });
    Client c(server.url());
    c.store.items.clear();
    OwnerAnalytics& a = c.make();
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::noPassword);
    // U+FFFD is the character that decoders put in place of bytes they can't read, so a text that
    // contains it is no longer what was stored.
    for (const QString& unusable : {QString(), QStringLiteral("bad \uFFFD bytes")}) {
        c.store.items[{QStringLiteral("Mivo stats"), account}] = unusable;
        c.refresh();
        EXPECT_EQ(a.kind(), Kind::noPassword) << unusable.toStdString();
    }
    EXPECT_EQ(c.store.reads, 3);
    EXPECT_TRUE(server.requests.empty());
    // Adding the item takes effect at the next refresh, without a restart; the text is taken as it is.
    c.store.items[{QStringLiteral("Mivo stats"), account}] = QStringLiteral(" spaced ");
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::ready);
    // The spaces at both ends are part of the password; trimming would send a different one.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests.back().body).object().value("password").toString(), QStringLiteral(" spaced "));
}

TEST(OwnerAnalytics, ThePublicBuildAndPreviewModeNeverTouchTheKeyringOrTheNetwork)
{
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); });
    for (const bool preview : {false, true}) {
        Client c(server.url());
        // The first pass has the feature disabled and preview off; the second has it enabled with
        // preview on. Either switch alone must therefore keep the client idle, for a single
        // refresh as well as for the poll loop.
        c.options.enabled = preview;
        c.options.previewMode = preview;
        OwnerAnalytics& a = c.make();
        c.refresh();
        auto poll = a.pollWhileVisible();
        // The condition is never true, so this just runs the event loop for 300 ms, two poll
        // intervals, in which a stray request would have time to go out.
        spinUntil([] { return false; }, 300);
        EXPECT_EQ(a.kind(), Kind::idle);
        EXPECT_EQ(c.store.reads, 0);
    }
    EXPECT_TRUE(server.requests.empty());
}

TEST(OwnerAnalytics, ARefreshWhileARequestIsOutSendsNoSecond)
{
    // An empty optional makes the server hold the request open until release() is called, which
    // keeps the client in its loading state for as long as the test needs.
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(); });
    Client c(server.url());
    OwnerAnalytics& a = c.make();
    auto first = a.refresh();
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(a.kind(), Kind::loading);
    // This refresh has to return while the first is still out. Nothing has been released yet, so
    // one that joined the first would sit here until the request timeout.
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::loading);
    server.release(ok());
    ASSERT_TRUE(spinUntil([&] { return a.kind() == Kind::ready; }));
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST(OwnerAnalytics, LeavingThePageDropsItsRequestAndChangesNothing)
{
    LogCapture log;
    bool hold = false;
    StatsServer server([&hold](const StatsServer::Request&) { return hold ? std::optional<QByteArray>() : std::optional<QByteArray>(ok()); });
    Client c(server.url());
    OwnerAnalytics& a = c.make();
    c.refresh();
    ASSERT_EQ(a.kind(), Kind::ready);
    const QDateTime updated = *a.updatedAt();

    // The page shows again and its first refresh hangs; the owner leaves before it answers.
    hold = true;
    auto poll = a.pollWhileVisible();
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() == 2; }));
    EXPECT_EQ(a.kind(), Kind::loading);
    // Destroying the poll handle is what leaving the page amounts to: it ends the loop and cancels
    // the request that the loop is waiting for.
    poll.reset();
    ASSERT_TRUE(spinUntil([&] { return a.kind() != Kind::loading; }));
    // The state falls back to the one before the request, ready with the old numbers and their old
    // time, and not to idle or failed.
    EXPECT_EQ(a.kind(), Kind::ready) << "a dropped request is no failure";
    EXPECT_EQ(*a.updatedAt(), updated);
    ASSERT_TRUE(spinUntil([&] { return server.dropped == 1; })) << "the request itself was cancelled";
    // More than three poll intervals of 150 ms, so a loop that was still alive would have sent a
    // third request by now.
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(server.requests.size(), 2u) << "no further pass after the loop ended";
    // Failures are logged with this prefix, so a line that starts with it would mean the cancelled
    // request was treated as one.
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.startsWith(QStringLiteral("owner analytics: "))) << line.toStdString();
}

TEST(OwnerAnalytics, ThePollRefreshesAfterEachIntervalUntilItsPageGoes)
{
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); });
    Client c(server.url());
    OwnerAnalytics& a = c.make();
    auto poll = a.pollWhileVisible();
    ASSERT_TRUE(spinUntil([&] { return server.requests.size() >= 3; }));
    // Ended after a reply (during its sleep, or a request later on a slow machine): no further request.
    ASSERT_TRUE(spinUntil([&] { return a.kind() == Kind::ready; }));
    poll.reset();
    // Taken after the loop has ended, so a request already on its way is counted and only a later
    // one breaks the comparison.
    const size_t sent = server.requests.size();
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(server.requests.size(), sent);
    // All passes share the cached password: polling must not go back to the keyring, which could
    // prompt the owner each time.
    EXPECT_EQ(c.store.reads, 1);
}

TEST(OwnerAnalytics, AServerThatHangsTimesOutAndOneThatDiedIsRetriedByTheNextRefresh)
{
    LogCapture log;
    StatsServer hanging([](const StatsServer::Request&) { return std::optional<QByteArray>(); });
    {
        Client c(hanging.url());
        // Set before make(), which hands the options to the client.
        c.options.timeout = std::chrono::milliseconds(300);
        OwnerAnalytics& a = c.make();
        c.refresh();
        EXPECT_EQ(a.state(), OwnerAnalytics::State::failed(QStringLiteral("Couldn't reach 127.0.0.1.")));
        EXPECT_TRUE(log.contains(QStringLiteral("owner analytics: Couldn't reach 127.0.0.1.")));
    }
    // A service that is down, then back on the same address.
    quint16 port = 0;
    {
        // Borrows a free port and gives it back at the end of the block. Nothing listens there
        // afterwards, so the connection is refused, and the same port can be opened again below.
        StatsServer probe([](const StatsServer::Request&) { return std::optional<QByteArray>(); });
        port = probe.port();
    }
    Client c(QUrl(QStringLiteral("http://127.0.0.1:%1/api/analytics").arg(port)));
    OwnerAnalytics& a = c.make();
    c.refresh();
    EXPECT_EQ(a.state(), OwnerAnalytics::State::failed(QStringLiteral("Couldn't reach 127.0.0.1.")));
    StatsServer back([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); }, port);
    // Without the same port the client would still be calling a dead address, and the last check
    // would say nothing about recovery.
    ASSERT_EQ(back.port(), port);
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::ready);
}

// The wait for the keyring is limited to 200 ms here. When it runs out the client reports that it
// has no password, so a prompt nobody answers can't leave it loading for good.
TEST(OwnerAnalytics, AKeyringThatNeverAnswersCountsAsNoPasswordAndIsNotAskedTwiceAtOnce)
{
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); });
    Client c(server.url());
    c.store.silent = true;
    OwnerAnalytics& a = c.make();
    auto first = a.refresh();
    c.refresh(); // while the first read waits: no second prompt
    EXPECT_EQ(c.store.reads, 1);
    ASSERT_TRUE(spinUntil([&] { return a.kind() == Kind::noPassword; }));
    c.store.silent = false;
    // The abandoned first read gets its answer only now, after the client has given up on it. The
    // next refresh still makes a read of its own, which brings the count to 2.
    c.store.answerAll();
    c.refresh();
    EXPECT_EQ(c.store.reads, 2);
    EXPECT_EQ(a.kind(), Kind::ready);
}

// The test session's Secret Service (gnome-keyring): an item made with secret-tool as the page's hint says, and one
// made through the keychain layer, are both read and sent.
TEST(OwnerAnalyticsKeyring, ThePasswordComesFromTheSecretService)
{
    StatsServer server([](const StatsServer::Request&) { return std::optional<QByteArray>(ok()); });
    KeychainSecretStore keyring;
    const QString service = QStringLiteral("Mivo stats");
    // Reads the password out of the latest request, so it must be called after a refresh that
    // reached the server.
    auto sentPassword = [&] { return QJsonDocument::fromJson(server.requests.back().body).object().value("password").toString(); };

    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    // The tool is optional: without it only the second half runs, which needs nothing but the
    // keychain layer.
    if (!tool.isEmpty()) {
        QProcess store;
        // The attributes must match those that the keychain layer searches by, with the service
        // under "server" and the account under "user". Otherwise the item would be stored but not
        // found.
        store.start(tool, {QStringLiteral("store"), QStringLiteral("--label=Mivo stats"), QStringLiteral("server"), service,
                           QStringLiteral("user"), account, QStringLiteral("type"), QStringLiteral("plaintext")});
        ASSERT_TRUE(store.waitForStarted());
        // The password goes in through standard input, without a newline because the text is
        // compared exactly. Closing the channel tells the tool that the input is complete.
        store.write("from-the-hint");
        store.closeWriteChannel();
        ASSERT_TRUE(store.waitForFinished(20000));
        ASSERT_EQ(store.exitCode(), 0) << store.readAllStandardError().toStdString();
        Client c(server.url(), &keyring);
        OwnerAnalytics& a = c.make();
        c.refresh();
        ASSERT_EQ(a.kind(), Kind::ready) << "no Secret Service on the session bus (scripts/test-session starts one)";
        EXPECT_EQ(sentPassword(), QStringLiteral("from-the-hint"));
        // Removes this item before the second half, which uses the same service and account and at
        // the end expects to find nothing.
        QProcess clear;
        clear.start(tool, {QStringLiteral("clear"), QStringLiteral("server"), service, QStringLiteral("user"), account});
        ASSERT_TRUE(clear.waitForFinished(20000));
    }

    // Letters outside ASCII check that the encoding survives the whole way, from the keyring
    // through the JSON body to the server.
    ASSERT_TRUE(QCoro::waitFor(keyring.write(service, account, QStringLiteral("p\u00E4ss w\u00F6rd"))))
        << "no Secret Service on the session bus (scripts/test-session starts one)";
    Client c(server.url(), &keyring);
    OwnerAnalytics& a = c.make();
    c.refresh();
    EXPECT_EQ(a.kind(), Kind::ready);
    EXPECT_EQ(sentPassword(), QStringLiteral("p\u00E4ss w\u00F6rd"));
    // Gone from the keyring: the next launch has no password.
    ASSERT_TRUE(QCoro::waitFor(keyring.remove(service, account)));
    // A new client is needed because the first still has the password in memory and wouldn't look
    // in the keyring again.
    Client later(server.url(), &keyring);
    OwnerAnalytics& b = later.make();
    later.refresh();
    EXPECT_EQ(b.kind(), Kind::noPassword);
}
