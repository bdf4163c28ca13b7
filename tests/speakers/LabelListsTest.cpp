/*
 * Checks the lists of label names the app uses: how a downloaded document is validated, how stored
 * names join the built-in ones, and when a fresh copy is fetched. The refresh tests use a local
 * server and in-memory settings, so a whole round trip runs without the network. A refresh first
 * stores the time of the check, then sends the request, and stores the lists only if the entire
 * answer is valid.
 */
#include "speakers/MeetLabels.h"
#include "core/LoopbackHttp.h"
#include "platform/UserDefaults.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

namespace {

// A fixed clock, so the one-day limit can be tested to the second.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);

// Keeps settings and server across several runs, so a later run sees what an earlier one stored.
struct Refresh {
    MemoryUserDefaults defaults;
    LoopbackHttp server;
    bool done = false;

    // Asks for a refresh at kNow; true when a request was sent (and then waits for its answer).
    bool run()
    {
        // A previous run leaves this true, and the wait below would then end before the new answer
        // arrived.
        done = false;
        const bool sent = MeetLabels::refreshIfDue(defaults, {.source = server.url(QStringLiteral("/meet-labels.json")),
                                                              .now = [] { return kNow; },
                                                              .finished = [this] { done = true; }});
        if (sent)
            EXPECT_TRUE(spinUntil([this] { return done; }));
        return sent;
    }
};

} // namespace

TEST(LabelListsTest, DocumentsAreCheckedStrictly)
{
    const QString forty(40, QLatin1Char('a'));
    QStringList twelve;
    // Twelve names is the most a list may hold; one more is refused below.
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("n%1x").arg(i);
    // Tiles are quoted here, but the speaking part is inserted as raw JSON, so a case can pass a
    // bare 3. The extra "other" key shows that unknown keys are accepted.
    const auto doc = [](const QStringList& tiles, const QString& speaking = QStringLiteral("\"kssMZb\"")) {
        QStringList quoted;
        for (const QString& t : tiles)
            quoted << QLatin1Char('"') + t + QLatin1Char('"');
        return (QStringLiteral("{\"tiles\":[") + quoted.join(QLatin1Char(',')) + QStringLiteral("],\"speaking\":[") + speaking +
                QStringLiteral("],\"other\":1}"))
            .toUtf8();
    };
    // Parsing keeps order and duplicates; they vanish only later, when the names are put into
    // sets.
    EXPECT_EQ(MeetLabels::parse(R"({"tiles":["dkjMxf","aB_9-x","dkjMxf"],"speaking":["kssMZb"]})"),
              (MeetLabels::Parsed{{"dkjMxf", "aB_9-x", "dkjMxf"}, {"kssMZb"}}));
    EXPECT_EQ(MeetLabels::parse(R"({"tiles":[],"speaking":[]})"), (MeetLabels::Parsed{}));
    EXPECT_TRUE(MeetLabels::parse(doc(twelve)));
    EXPECT_TRUE(MeetLabels::parse(doc({forty})));
    struct Bad {
        const char* what;
        QByteArray data;
    };
    // Nearly all of these differ from an accepted document in one point, such as 13 names against
    // 12 or 41 characters against 40.
    const std::vector<Bad> bad = {
        {"13 names", doc(twelve + QStringList{QStringLiteral("more")})},
        {"41 characters", doc({forty + QLatin1Char('a')})},
        {"one character", doc({QStringLiteral("a")})},
        {"a space", R"({"tiles":["a b"],"speaking":["kssMZb"]})"},
        {"an accented letter", doc({QStringLiteral("caf\u00e9")})},
        {"a dot", doc({QStringLiteral("a.b")})},
        {"a colon", doc({QStringLiteral("a:b")})},
        {"no speaking", R"({"tiles":["dkjMxf"]})"},
        {"a bad speaking list", doc({QStringLiteral("dkjMxf")}, QStringLiteral("3"))},
        {"a number in a list", R"({"tiles":[3],"speaking":[]})"},
        {"an array at the top", R"([{"tiles":[],"speaking":[]}])"},
        {"not JSON", "tiles: dkjMxf"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(MeetLabels::parse(b.data));
    }
}

TEST(LabelListsTest, CurrentUnitesTheBuiltInNamesWithTheStoredOnes)
{
    MemoryUserDefaults defaults;
    EXPECT_EQ(MeetLabels::current(defaults).tiles, (QSet<QString>{"dkjMxf"}));
    defaults.setValue(QStringLiteral("meetLabels.tiles"), QStringList{QStringLiteral("aB_9-x")});
    defaults.setValue(QStringLiteral("meetLabels.speaking"), 7); // unreadable: adds nothing
    EXPECT_EQ(MeetLabels::current(defaults).tiles, (QSet<QString>{"dkjMxf", "aB_9-x"}));
    EXPECT_EQ(MeetLabels::current(defaults).speaking, (QSet<QString>{"kssMZb"}));
}

TEST(LabelListsTest, ARefreshAtMostOnceADayStoresOnlyValidLists)
{
    Refresh r;
    // Never checked: due. The date is stored before the answer comes.
    r.server.body = R"({"tiles":["aB_9-x","Zz"],"speaking":["kssMZb"]})";
    ASSERT_TRUE(r.run());
    // The settings started empty, so this date can only come from the run above.
    EXPECT_EQ(r.defaults.value(QStringLiteral("meetLabels.checked")).toDateTime(), kNow);
    EXPECT_EQ(r.defaults.value(QStringLiteral("meetLabels.tiles")).toStringList(), (QStringList{"aB_9-x", "Zz"}));
    ASSERT_EQ(r.server.requests.size(), 1);
    EXPECT_EQ(r.server.requests[0].path, "/meet-labels.json");

    // 86,399 s ago: not due; 86,400 s: due. A date in the future is not due either.
    r.defaults.setValue(QStringLiteral("meetLabels.checked"), kNow.addSecs(-86399));
    // One second short of a day, so no request goes out.
    EXPECT_FALSE(r.run());
    r.defaults.setValue(QStringLiteral("meetLabels.checked"), kNow.addSecs(3600));
    EXPECT_FALSE(r.run());

    // A valid tiles list beside an invalid speaking list stores neither; nor does a 404; stored lists stay.
    for (auto [status, body] : {std::pair{200, QByteArray(R"({"tiles":["new1"],"speaking":["a b"]})")},
                                std::pair{404, QByteArray(R"({"tiles":[],"speaking":[]})")}}) {
        // The run before stored the current time, so the date is set back exactly one day, the
        // first moment at which a refresh is due.
        r.defaults.setValue(QStringLiteral("meetLabels.checked"), kNow.addSecs(-86400));
        r.server.status = status;
        r.server.body = body;
        ASSERT_TRUE(r.run());
        // The 404 carries a well-formed body with empty lists. Had the status been ignored, the
        // stored names would be gone.
        EXPECT_EQ(r.defaults.value(QStringLiteral("meetLabels.tiles")).toStringList(), (QStringList{"aB_9-x", "Zz"}));
    }

    // Empty lists are valid: both stored empty, and only the built-in names remain.
    r.defaults.setValue(QStringLiteral("meetLabels.checked"), QStringLiteral("not a date"));
    r.server.status = 200;
    r.server.body = R"({"tiles":[],"speaking":[]})";
    ASSERT_TRUE(r.run());
    // The names stored earlier were replaced by the empty list, not merged with it.
    EXPECT_EQ(MeetLabels::current(r.defaults).tiles, (QSet<QString>{"dkjMxf"}));
}

TEST(LabelListsTest, NoServerLeavesTheListsAlone)
{
    MemoryUserDefaults defaults;
    bool done = false;
    // A port nothing listens on.
    ASSERT_TRUE(MeetLabels::refreshIfDue(defaults, {.source = QUrl(QStringLiteral("http://127.0.0.1:9/meet-labels.json")),
                                                    .finished = [&] { done = true; }}));
    // The finished callback also comes when the connection fails, so a caller can rely on it after
    // any request that was sent.
    EXPECT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(defaults.contains(QStringLiteral("meetLabels.tiles")));
    // The failed attempt counts as a check, so the next one is a day away.
    EXPECT_TRUE(defaults.contains(QStringLiteral("meetLabels.checked")));
}
