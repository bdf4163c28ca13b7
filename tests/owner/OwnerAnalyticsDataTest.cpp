// The statistics reply's strict decoding: every value as sent, optional blocks and fields, and one broken rule
// anywhere rejecting the whole reply.
#include "owner/OwnerAnalyticsData.h"

#include "owner/Replies.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

using Data = OwnerAnalyticsData;
using namespace Replies;

namespace {

// Turns the decoder's one expected failure into an empty result, so tests can assert on success,
// failure or equality alike. Only Unreadable is caught: another exception type would escape and
// fail the running test. Two empty results compare equal, so a test that compares replies first
// asserts that its reference reply decoded.
std::optional<Data> decoded(const QJsonObject& reply)
{
    try {
        return Data::decode(json(reply));
    } catch (const Data::Unreadable&) {
        return std::nullopt;
    }
}

// A full reply with one change made at a path of objects ("site", "data", "updateEmails").
QJsonObject changed(const QStringList& path, const std::function<void(QJsonObject&)>& change)
{
    // Walks down one key per level, applies the change at the end of the path and rebuilds each
    // parent on the way back. Qt hands out nested JSON objects as copies, so without the
    // write-back the change would be lost. For {"site", "data"}, depth 0 takes site, depth 1 takes
    // data and depth 2 equals the path's length, so the change runs on data. An empty path changes
    // the reply itself. The type is spelled out because a lambda held in auto can't name itself in
    // its own body.
    std::function<QJsonObject(QJsonObject, int)> walk = [&](QJsonObject o, int depth) {
        if (depth == path.size()) {
            change(o);
            return o;
        }
        o[path[depth]] = walk(o.value(path[depth]).toObject(), depth + 1);
        return o;
    };
    return walk(full(), 0);
}

} // namespace

TEST(OwnerAnalyticsData, AFullReplyDecodesWithEveryValueAsSent)
{
    QJsonObject reply = full();
    // Two sources arrive without data here, one off and one failing, and crashes is missing
    // altogether. The untouched blocks must still decode beside them.
    reply["visitors"] = QJsonObject{{"status", "off"}, {"message", "Add a token to connect."}};
    reply["search"] = QJsonObject{{"status", "error"}, {"message", "Google: permission denied"}};
    reply.remove("crashes");
    const auto d = decoded(reply);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->generatedAt, QStringLiteral("2026-10-15T18:00:00Z"));
    ASSERT_TRUE(d->site.data);
    const Data::Site& s = *d->site.data;
    // The values stand in the order of the period's fields: today is 3, yesterday 5, week 20,
    // month 51 and lastMonth 40. All seven differ, so two swapped fields would show up here.
    EXPECT_EQ(s.downloads, (Data::Period{3, 5, 20, 10, 51, 40, 64}));
    EXPECT_EQ(s.updateEmails.subscribed, 5);
    EXPECT_EQ(s.updateEmails.joined.week, 20);
    EXPECT_TRUE(s.countries.today.empty());
    EXPECT_EQ(s.countries.all, (std::vector<Data::Top>{{"IN", 40}, {"??", 2}}));
    ASSERT_TRUE(s.referrals && s.origins && s.categories);
    EXPECT_EQ(s.origins->front(), (Data::Origin{"Reddit", "Communities", Data::Period{3, 5, 20, 10, 51, 40, 64}}));
    EXPECT_EQ(s.days, (std::vector<Data::Site::Day>{{"2026-10-14", 3}}));
    EXPECT_EQ(d->visitors.status, Data::Status::off);
    EXPECT_EQ(d->visitors.message, QStringLiteral("Add a token to connect."));
    EXPECT_FALSE(d->visitors.data);
    EXPECT_EQ(d->search.status, Data::Status::error);
    EXPECT_FALSE(d->search.data) << "a failing source is an error, not zeros";
    ASSERT_TRUE(d->sales.data);
    EXPECT_EQ(d->sales.data->revenue.front().currency, QStringLiteral("USD"));
    EXPECT_EQ(d->sales.data->revenue.front().amount.lastMonth, 40);
    EXPECT_FALSE(d->crashes);

    // The reply above gave up its crashes, search data and visitors data, so an unchanged reply is
    // decoded to check the values inside those three.
    const auto all = decoded(full());
    ASSERT_TRUE(all && all->crashes && all->crashes->data);
    const Data::Crashes::Group& g = all->crashes->data->groups.front();
    EXPECT_EQ(g.signature, QStringLiteral("aaaa"));
    EXPECT_EQ(g.versions, QStringList{QStringLiteral("1.0 (17)")});
    // The blank line and the double space have to survive, so this text is neither trimmed nor
    // collapsed.
    EXPECT_EQ(g.example, QStringLiteral("Crash\n\nMivo  AppModel::stop() + 8"));
    EXPECT_EQ(all->search.data->queries.week.front(), (Data::Search::Query{"mivo", 2, 9, 1.5}));
    EXPECT_EQ(all->visitors.data->since, QStringLiteral("2026-10-14"));
}

// A search query someone typed reaches the dashboard through the server: its direction controls do not.
TEST(OwnerAnalyticsData, RelayedTextsDropDirectionControls)
{
    // Each toObject() gives a copy, so the edited list is put back from the inside out: queries
    // into data, data into search, search into the reply. Leaving out one step would send the old
    // query.
    QJsonObject reply = full();
    QJsonObject search = reply["search"].toObject();
    QJsonObject data = search["data"].toObject();
    QJsonObject queries = data["queries"].toObject();
    // U+202E makes the text after it display from right to left, so "fdp.exe" would look like
    // "exe.pdf". The escape takes exactly four hex digits, which keeps the "f" of "fdp" out of it.
    // Only the control goes: the space before it stays in the expected name.
    queries["week"] = QJsonArray{QJsonObject{{"name", QStringLiteral("invoice \u202Efdp.exe")}, {"count", 2}, {"impressions", 9}, {"position", 1.5}}};
    data["queries"] = queries;
    search["data"] = data;
    reply["search"] = search;
    const auto d = decoded(reply);
    ASSERT_TRUE(d && d->search.data);
    EXPECT_EQ(d->search.data->queries.week.front().name, QStringLiteral("invoice fdp.exe"));
}

// Missing and null have to give the same empty optional. In the site block referrals is null while
// origins and categories are left out, and all three are expected to be unset. The empty day list
// differs from these: it is a present list with nothing in it.
TEST(OwnerAnalyticsData, OptionalPartsMayBeMissingOrNull)
{
    // A site with only its required fields, an empty day list; null crashes; null message; no "since".
    QJsonObject site{{"downloads", w()}, {"days", QJsonArray()}, {"countries", t()}, {"versions", t()},
                     {"accessRequests", w()}, {"updateEmails", with(w(), {{"subscribed", 5}})},
                     {"referrals", QJsonValue::Null}};
    QJsonObject reply = full();
    reply["site"] = QJsonObject{{"status", "ready"}, {"message", QJsonValue::Null}, {"data", site}};
    reply["crashes"] = QJsonValue::Null;
    QJsonObject v = visitors();
    v["since"] = QJsonValue::Null;
    reply["visitors"] = ready(v);
    const auto d = decoded(reply);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->site.message);
    EXPECT_FALSE(d->site.data->referrals || d->site.data->origins || d->site.data->categories);
    EXPECT_TRUE(d->site.data->days.empty());
    EXPECT_FALSE(d->crashes);
    EXPECT_FALSE(d->visitors.data->since);

    // A crashes source of its status alone: present, ready, without data. An error that carries data keeps it.
    reply["crashes"] = QJsonObject{{"status", "ready"}};
    // Status and data are read independently. Here an error keeps the numbers it carries, while
    // the ready crashes block above has none, so code that uses a block must test its data and not
    // infer it from the status.
    reply["sales"] = QJsonObject{{"status", "error"}, {"message", "late"}, {"data", sales()}};
    const auto e = decoded(reply);
    ASSERT_TRUE(e && e->crashes);
    EXPECT_EQ(e->crashes->status, Data::Status::ready);
    EXPECT_FALSE(e->crashes->data);
    EXPECT_EQ(e->sales.status, Data::Status::error);
    EXPECT_TRUE(e->sales.data);
}

// Strictness covers the shape and type of a value, not its range. A fraction, a negative number
// and 1e9 all pass unchanged, since the decoder neither rounds nor clamps.
TEST(OwnerAnalyticsData, NumbersReadAsSentAndUnknownKeysAreIgnored)
{
    QJsonObject reply = changed({"site", "data"}, [](QJsonObject& s) {
        s["downloads"] = period(3.5, -1, 3.0, 0, 0, 0, 1e9);
        // A ranged list has no "yesterday" part, unlike a period, so the key counts as unknown
        // here and is skipped like "extra".
        s["countries"] = with(t(), {{"yesterday", QJsonArray()}});
        s["extra"] = "ignored";
    });
    reply["unknown"] = QJsonObject{{"deep", 1}};
    // A revenue entry holds its period values directly beside the currency. The rejection cases
    // below include the same entry with the period nested under "amount".
    reply["sales"] = ready(with(sales(), {{"revenue", QJsonArray{with(w(), {{"currency", "EUR"}, {"note", 1}})}}}));
    const auto d = decoded(reply);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->site.data->downloads.today, 3.5);
    EXPECT_EQ(d->site.data->downloads.yesterday, -1);
    EXPECT_EQ(d->site.data->downloads.week, 3);
    EXPECT_EQ(d->sales.data->revenue.front().currency, QStringLiteral("EUR"));
    // Equality: the same reply with other unknown keys is equal; another generatedAt is not, nor reordered versions.
    QJsonObject again = reply;
    again["unknown"] = "else";
    // The reply was asserted to decode above, so this can't pass by comparing two empty results.
    // Unknown keys leave no trace in the decoded value, even when their type changes from object
    // to text.
    EXPECT_EQ(decoded(again), d);
    again["generatedAt"] = "other";
    EXPECT_NE(decoded(again), d);
    // The namespace is needed because the variable's own name already hides the function inside
    // its initializer.
    QJsonObject crashes = Replies::crashes();
    QJsonObject group = crashes["groups"].toArray().first().toObject();
    group["versions"] = QJsonArray{"a", "b"};
    crashes["groups"] = QJsonArray{group};
    QJsonObject ab = full();
    ab["crashes"] = ready(crashes);
    // Both replies are built from the same group and differ only in the order of its versions, so
    // nothing else can make them unequal.
    group["versions"] = QJsonArray{"b", "a"};
    crashes["groups"] = QJsonArray{group};
    QJsonObject ba = full();
    ba["crashes"] = ready(crashes);
    EXPECT_NE(decoded(ab), decoded(ba));
}

// Every case starts from a fresh full reply and changes one place, and the first test shows that
// the full reply decodes. A rejection therefore comes from that one change.
TEST(OwnerAnalyticsData, OneBrokenRuleAnywhereRejectsTheWholeReply)
{
    struct Case {
        const char* what;
        QJsonObject reply;
    };
    // Removes one key from the object at the path. An empty path, as in the first case, removes it
    // from the top level.
    auto without = [](QStringList path, const char* key) {
        return changed(path, [key](QJsonObject& o) { o.remove(QLatin1String(key)); });
    };
    // Overwrites the key if it exists and adds it otherwise, so one helper serves both a wrong
    // type and a wrong value.
    auto set = [](QStringList path, const char* key, QJsonValue value) {
        return changed(path, [key, value](QJsonObject& o) { o[QLatin1String(key)] = value; });
    };
    const Case cases[] = {
        {"no generatedAt", without({}, "generatedAt")},
        {"a number for generatedAt", set({}, "generatedAt", 1)},
        {"no site", without({}, "site")},
        {"a null visitors block", set({}, "visitors", QJsonValue::Null)},
        {"a status in capitals", set({"site"}, "status", "Ready")},
        {"an unknown status", set({"site"}, "status", "pending")},
        {"a number as message", set({"sales"}, "message", 3)},
        {"data that is not an object", set({"sales"}, "data", "zero")},
        {"updateEmails without subscribed", changed({"site", "data", "updateEmails"}, [](QJsonObject& o) { o.remove("subscribed"); })},
        {"updateEmails with only subscribed", set({"site", "data"}, "updateEmails", QJsonObject{{"subscribed", 5}})},
        {"a period without lastMonth", changed({"site", "data", "downloads"}, [](QJsonObject& o) { o.remove("lastMonth"); })},
        {"a period value that is null", set({"site", "data", "downloads"}, "week", QJsonValue::Null)},
        {"a count written as a text", set({"site", "data", "downloads"}, "all", "64")},
        {"a ranged list without all", changed({"site", "data", "countries"}, [](QJsonObject& o) { o.remove("all"); })},
        {"a list entry without its count", set({"site", "data", "countries"}, "week", QJsonArray{QJsonObject{{"name", "IN"}}})},
        {"a day that is a text", set({"site", "data"}, "days", QJsonArray{"2026-10-14"})},
        {"origins that are not a list", set({"site", "data"}, "origins", QJsonObject())},
        {"a revenue entry with its period nested",
         set({"sales", "data"}, "revenue", QJsonArray{QJsonObject{{"currency", "USD"}, {"amount", w()}}})},
        {"a visitors since that is a number", set({"visitors", "data"}, "since", 20261014)},
        {"search without through", without({"search", "data"}, "through")},
        {"a query without its position",
         set({"search", "data"}, "queries",
             QJsonObject{{"today", QJsonArray{QJsonObject{{"name", "q"}, {"count", 1}, {"impressions", 2}}}},
                         {"week", QJsonArray()}, {"month", QJsonArray()}, {"all", QJsonArray()}})},
        {"a crash group's versions with a number",
         set({"crashes", "data"}, "groups",
             QJsonArray{with(Replies::crashes()["groups"].toArray().first().toObject(), {{"versions", QJsonArray{1}}})})},
        {"crashes that are a text", set({}, "crashes", "none")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decoded(c.reply)) << c.what;
    // These bodies go to the decoder directly because the helper takes only an object and so can't
    // produce them. They are an array, an object without its required keys, plain text, nothing at
    // all, and an object cut off before its closing brace. Each must raise Unreadable itself, not
    // some other exception.
    for (const QByteArray& body : {QByteArray("[]"), QByteArray("{}"), QByteArray("garbage"), QByteArray(""),
                                   QByteArray(R"({"generatedAt":"x")")}) {
        EXPECT_THROW(Data::decode(body), Data::Unreadable) << body.toStdString();
    }
}
