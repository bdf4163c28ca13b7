/*
 * Turns the statistics reply from JSON into typed values, all or nothing. The decoder checks the
 * outer object and hands each block to a shared reader for status, message and data, which calls
 * the block's own reader; these are built from small readers for objects, lists, texts, numbers
 * and periods. Each reader receives its value together with the path to it, and the first broken
 * rule throws, so no half-filled result reaches the caller. Keys that no reader asks for are
 * ignored. The readers keep no state between calls.
 */
#include "owner/OwnerAnalyticsData.h"

#include "base/OutsideText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

using Data = OwnerAnalyticsData;

// Every reader below stops at the first broken rule; the path says where (for tests and the debugger only).
[[noreturn]] void fail(const QString& path, const char* what)
{
    // The path grows by one step per reader, so a wrong count in the fourth day reads
    // "reply.site.data.days[3].count: not a number".
    throw Data::Unreadable((path + QStringLiteral(": ") + QLatin1String(what)).toStdString());
}

QString at(const QString& path, const char* key) { return path + QLatin1Char('.') + QLatin1String(key); }

// A required member: missing or null fails.
QJsonValue required(const QJsonObject& o, const QString& path, const char* key)
{
    // Qt returns an undefined value for a key that is not there and a null value for a written
    // null, which is why the two are told apart here.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        fail(at(path, key), "missing");
    if (v.isNull())
        fail(at(path, key), "null");
    return v;
}

// An optional member: missing or null is absent; any other value must then be read like a required one.
std::optional<QJsonValue> optional(const QJsonObject& o, const char* key)
{
    // Only absence is forgiven. A present value of the wrong type still fails in the reader it is
    // passed to, so callers must not treat this as a lenient read.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

QJsonObject object(const QJsonValue& v, const QString& path)
{
    if (!v.isObject())
        fail(path, "not an object");
    return v.toObject();
}

QJsonArray array(const QJsonValue& v, const QString& path)
{
    if (!v.isArray())
        fail(path, "not a list");
    return v.toArray();
}

QString text(const QJsonValue& v, const QString& path)
{
    if (!v.isString())
        fail(path, "not a text");
    // What the server relays (search queries, referrers, crash reports) is outside text: no direction controls.
    return OutsideText::withoutOverrides(v.toString());
}

double number(const QJsonValue& v, const QString& path)
{
    // Any JSON number, whole or fractional, negative too; a number written as a text is the wrong type.
    if (!v.isDouble())
        fail(path, "not a number");
    return v.toDouble();
}

// In these three helpers the path is that of the containing object; the key is added here. Passing
// a path that already ends in the key would name it twice in the failure.
QJsonObject objectAt(const QJsonObject& o, const QString& path, const char* key) { return object(required(o, path, key), at(path, key)); }
QString textAt(const QJsonObject& o, const QString& path, const char* key) { return text(required(o, path, key), at(path, key)); }
double numberAt(const QJsonObject& o, const QString& path, const char* key) { return number(required(o, path, key), at(path, key)); }

// The reader is called with each element and its indexed path, counted from 0. Order and
// duplicates are kept, an empty list gives an empty vector, and one bad element fails the whole
// list.
template <typename T, typename Read>
std::vector<T> listOf(const QJsonValue& v, const QString& path, Read read)
{
    const QJsonArray a = array(v, path);
    std::vector<T> out;
    out.reserve(static_cast<size_t>(a.size()));
    for (qsizetype i = 0; i < a.size(); ++i)
        out.push_back(read(a.at(i), path + QStringLiteral("[%1]").arg(i)));
    return out;
}

QStringList texts(const QJsonValue& v, const QString& path)
{
    QStringList out;
    for (const QString& s : listOf<QString>(v, path, [](const QJsonValue& e, const QString& p) { return text(e, p); }))
        out << s;
    return out;
}

// The seven window keys of a period, read from `o` itself (also where they stand beside other keys).
Data::Period periodIn(const QJsonObject& o, const QString& path)
{
    // All seven numbers are required, but other keys in the object are not looked at. That lets a
    // revenue entry keep its currency, and the update emails their subscriber count, beside the
    // windows. The numbers are not compared with each other, so a week smaller than its today is
    // accepted.
    Data::Period p;
    p.today = numberAt(o, path, "today");
    p.yesterday = numberAt(o, path, "yesterday");
    p.week = numberAt(o, path, "week");
    p.lastWeek = numberAt(o, path, "lastWeek");
    p.month = numberAt(o, path, "month");
    p.lastMonth = numberAt(o, path, "lastMonth");
    p.all = numberAt(o, path, "all");
    return p;
}

Data::Period period(const QJsonValue& v, const QString& path) { return periodIn(object(v, path), path); }
Data::Period periodAt(const QJsonObject& o, const QString& path, const char* key) { return period(required(o, path, key), at(path, key)); }

// Reads the four windows that have a selectable range; unlike a period there are no yesterday,
// lastWeek or lastMonth keys. The reader decides what one window holds, which is a list in both
// uses below.
template <typename T, typename Read>
Data::Ranged<T> ranged(const QJsonValue& v, const QString& path, Read read)
{
    const QJsonObject o = object(v, path);
    Data::Ranged<T> r;
    r.today = read(required(o, path, "today"), at(path, "today"));
    r.week = read(required(o, path, "week"), at(path, "week"));
    r.month = read(required(o, path, "month"), at(path, "month"));
    r.all = read(required(o, path, "all"), at(path, "all"));
    return r;
}

Data::Top top(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Top t;
    t.name = textAt(o, path, "name");
    t.count = numberAt(o, path, "count");
    return t;
}

Data::TopLists topLists(const QJsonValue& v, const QString& path)
{
    // Two readers are nested here: the outer one takes a window's list, the inner one its rows. An
    // empty window must be sent as [], because a missing one fails.
    return ranged<std::vector<Data::Top>>(v, path, [](const QJsonValue& e, const QString& p) {
        return listOf<Data::Top>(e, p, top);
    });
}
Data::TopLists topListsAt(const QJsonObject& o, const QString& path, const char* key) { return topLists(required(o, path, key), at(path, key)); }

// The block as a whole is optional to its caller, but once present all three members are required.
Data::Referrals referrals(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Referrals r;
    r.search = periodAt(o, path, "search");
    r.ai = periodAt(o, path, "ai");
    r.engines = topListsAt(o, path, "engines");
    return r;
}

Data::Origin origin(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    // The category is kept as the text that came, without a check against known names, so a new
    // kind of origin does not fail the reply.
    Data::Origin r;
    r.name = textAt(o, path, "name");
    r.category = textAt(o, path, "category");
    r.period = periodAt(o, path, "period");
    return r;
}

Data::OriginGroup originGroup(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::OriginGroup r;
    r.name = textAt(o, path, "name");
    r.period = periodAt(o, path, "period");
    return r;
}

// The first six members are required, the last three may be missing or null.
Data::Site site(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Site s;
    s.downloads = periodAt(o, path, "downloads");
    // The day stays a text and is neither parsed nor sorted here; the list keeps the reply's
    // order, and gaps between days are not filled.
    s.days = listOf<Data::Site::Day>(required(o, path, "days"), at(path, "days"), [](const QJsonValue& e, const QString& p) {
        const QJsonObject d = object(e, p);
        Data::Site::Day day;
        day.day = textAt(d, p, "day");
        day.count = numberAt(d, p, "count");
        return day;
    });
    s.countries = topListsAt(o, path, "countries");
    s.versions = topListsAt(o, path, "versions");
    s.accessRequests = periodAt(o, path, "accessRequests");
    {
        const QString p = at(path, "updateEmails");
        // Periods usually sit under a key of their own. Here the windows and the subscriber count
        // share one object, so periodIn reads that object directly.
        const QJsonObject u = objectAt(o, path, "updateEmails");
        // The window keys first, then the list's size beside them.
        s.updateEmails.joined = periodIn(u, p);
        s.updateEmails.subscribed = numberAt(u, p, "subscribed");
    }
    // A missing or null block leaves its member at the default. A present one is read strictly:
    // "origins": {} fails as "not a list", while "origins": [] is a valid empty list.
    if (const auto r = optional(o, "referrals"))
        s.referrals = referrals(*r, at(path, "referrals"));
    if (const auto r = optional(o, "origins"))
        s.origins = listOf<Data::Origin>(*r, at(path, "origins"), origin);
    if (const auto r = optional(o, "categories"))
        s.categories = listOf<Data::OriginGroup>(*r, at(path, "categories"), originGroup);
    return s;
}

Data::Visitors visitors(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Visitors r;
    r.visits = periodAt(o, path, "visits");
    r.pageviews = periodAt(o, path, "pageviews");
    r.sources = topListsAt(o, path, "sources");
    r.pages = topListsAt(o, path, "pages");
    r.countries = topListsAt(o, path, "countries");
    // The start date is optional and passed on as a text, without a check of its format.
    if (const auto s = optional(o, "since"))
        r.since = text(*s, at(path, "since"));
    return r;
}

Data::Sales sales(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Sales r;
    r.orders = periodAt(o, path, "orders");
    // Each entry holds one currency with its seven windows side by side, such as
    // {"currency":"EUR","today":12.5,...}. Amounts are taken as sent, with no conversion or
    // summing, and a repeated currency stays as two entries.
    r.revenue = listOf<Data::Sales::Revenue>(required(o, path, "revenue"), at(path, "revenue"), [](const QJsonValue& e, const QString& p) {
        const QJsonObject entry = object(e, p);
        Data::Sales::Revenue rev;
        rev.amount = periodIn(entry, p);
        rev.currency = textAt(entry, p, "currency");
        return rev;
    });
    r.refunds = periodAt(o, path, "refunds");
    return r;
}

Data::Search search(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Search r;
    r.through = textAt(o, path, "through");
    r.clicks = periodAt(o, path, "clicks");
    r.impressions = periodAt(o, path, "impressions");
    r.position = periodAt(o, path, "position");
    // Queries carry two more numbers than the rows of other lists, so they need their own row
    // reader instead of topListsAt. Three levels add to the path here, giving for example
    // "reply.search.data.queries.week[0].position".
    r.queries = ranged<std::vector<Data::Search::Query>>(required(o, path, "queries"), at(path, "queries"),
                                                         [](const QJsonValue& e, const QString& p) {
        return listOf<Data::Search::Query>(e, p, [](const QJsonValue& q, const QString& qp) {
            const QJsonObject qo = object(q, qp);
            Data::Search::Query query;
            query.name = textAt(qo, qp, "name");
            query.count = numberAt(qo, qp, "count");
            query.impressions = numberAt(qo, qp, "impressions");
            query.position = numberAt(qo, qp, "position");
            return query;
        });
    });
    r.pages = topListsAt(o, path, "pages");
    return r;
}

Data::Crashes crashes(const QJsonValue& v, const QString& path)
{
    const QJsonObject o = object(v, path);
    Data::Crashes r;
    r.crashes = periodAt(o, path, "crashes");
    r.freezes = periodAt(o, path, "freezes");
    // The kind and the first and last times are checked only for being texts, so whoever uses them
    // must cope with a value they do not know. The three text lists must be present but may be
    // empty.
    r.groups = listOf<Data::Crashes::Group>(required(o, path, "groups"), at(path, "groups"), [](const QJsonValue& e, const QString& p) {
        const QJsonObject g = object(e, p);
        Data::Crashes::Group group;
        group.signature = textAt(g, p, "signature");
        group.kind = textAt(g, p, "kind");
        group.title = textAt(g, p, "title");
        group.count = numberAt(g, p, "count");
        group.people = numberAt(g, p, "people");
        group.first = textAt(g, p, "first");
        group.last = textAt(g, p, "last");
        group.versions = texts(required(g, p, "versions"), at(p, "versions"));
        group.macs = texts(required(g, p, "macs"), at(p, "macs"));
        group.systems = texts(required(g, p, "systems"), at(p, "systems"));
        group.example = textAt(g, p, "example");
        return group;
    });
    return r;
}

// The wrapper shared by all blocks: a required status, then an optional message and optional data.
// The three are not checked against each other, so {"status":"ready"} alone decodes with no data;
// the dashboard's frame() therefore tests for both before it shows content.
template <typename T, typename Read>
Data::Source<T> source(const QJsonValue& v, const QString& path, Read read)
{
    const QJsonObject o = object(v, path);
    Data::Source<T> s;
    const QString raw = textAt(o, path, "status");
    const auto status = Data::statusFromRaw(raw);
    // An unknown status fails the whole reply instead of passing as off, so a new status on the
    // server needs a matching change here first.
    if (!status)
        fail(at(path, "status"), "not one of ready, off, error");
    s.status = *status;
    if (const auto m = optional(o, "message"))
        s.message = text(*m, at(path, "message"));
    // Read whatever the status says; a block that does not decode fails the whole reply.
    if (const auto d = optional(o, "data"))
        s.data = read(*d, at(path, "data"));
    return s;
}

} // namespace

// The comparison is exact and case-sensitive: "ready" matches, "Ready" gives nothing, and source()
// turns that into a failure.
std::optional<OwnerAnalyticsData::Status> OwnerAnalyticsData::statusFromRaw(const QString& raw)
{
    if (raw == QLatin1String("ready"))
        return Status::ready;
    if (raw == QLatin1String("off"))
        return Status::off;
    if (raw == QLatin1String("error"))
        return Status::error;
    return std::nullopt;
}

QString OwnerAnalyticsData::rawValue(Status status)
{
    // The texts must stay the same as in statusFromRaw, so that each status survives the trip out
    // and back. The switch has no default, which lets a compiler warn when an enumerator is not
    // handled; the return below it serves only values outside the cases.
    switch (status) {
    case Status::ready: return QStringLiteral("ready");
    case Status::off: return QStringLiteral("off");
    case Status::error: return QStringLiteral("error");
    }
    return QStringLiteral("off");
}

// Throws Unreadable for anything that breaks a rule, so callers must catch it, as the client's
// fetch does. The result is filled in a local and returned only when every block has been read.
OwnerAnalyticsData OwnerAnalyticsData::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("reply"), "not JSON");
    // Checked apart from the syntax, because a list such as [] is valid JSON and parses without an
    // error.
    if (!doc.isObject())
        fail(QStringLiteral("reply"), "not an object");
    const QJsonObject o = doc.object();
    const QString path = QStringLiteral("reply");
    OwnerAnalyticsData r;
    r.generatedAt = textAt(o, path, "generatedAt");
    // The leading :: picks the reader functions of this file; inside this member function the
    // plain names would find the class's own members. The blocks are read in turn, so a fault in a
    // later one also discards those already read.
    r.site = source<Site>(required(o, path, "site"), at(path, "site"), ::site);
    r.visitors = source<Visitors>(required(o, path, "visitors"), at(path, "visitors"), ::visitors);
    r.sales = source<Sales>(required(o, path, "sales"), at(path, "sales"), ::sales);
    r.search = source<Search>(required(o, path, "search"), at(path, "search"), ::search);
    // The one block that may be missing from the reply; the dashboard has a placeholder for that
    // case. If it is present, a single bad crash group fails the site and sales numbers as well.
    if (const auto c = optional(o, "crashes"))
        r.crashes = source<Crashes>(*c, at(path, "crashes"), ::crashes);
    return r;
}
