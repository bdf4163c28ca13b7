#pragma once
// Statistics replies for the tests, as JSON objects to change and send: a full reply (every block, every optional
// field) and its parts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Replies {

inline QJsonObject period(double today, double yesterday, double week, double lastWeek, double month, double lastMonth,
                          double all)
{
    return {{"today", today}, {"yesterday", yesterday}, {"week", week}, {"lastWeek", lastWeek},
            {"month", month}, {"lastMonth", lastMonth}, {"all", all}};
}
inline QJsonObject w() { return period(3, 5, 20, 10, 51, 40, 64); }

inline QJsonObject with(QJsonObject o, const QJsonObject& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

inline QJsonArray tops(std::initializer_list<std::pair<const char*, double>> entries)
{
    QJsonArray a;
    for (const auto& [name, count] : entries)
        a.append(QJsonObject{{"name", name}, {"count", count}});
    return a;
}
inline QJsonObject t()
{
    return {{"today", QJsonArray()}, {"week", tops({{"IN", 4}})}, {"month", tops({{"IN", 9}})},
            {"all", tops({{"IN", 40}, {"??", 2}})}};
}

inline QJsonObject site()
{
    return {{"downloads", w()},
            {"days", QJsonArray{QJsonObject{{"day", "2026-10-14"}, {"count", 3}}}},
            {"countries", t()},
            {"versions", t()},
            {"accessRequests", w()},
            {"updateEmails", with(w(), {{"subscribed", 5}})},
            {"referrals", QJsonObject{{"search", w()}, {"ai", w()}, {"engines", t()}}},
            {"origins", QJsonArray{QJsonObject{{"name", "Reddit"}, {"category", "Communities"}, {"period", w()}}}},
            {"categories", QJsonArray{QJsonObject{{"name", "Communities"}, {"period", w()}}}}};
}

inline QJsonObject visitors()
{
    return {{"visits", w()}, {"pageviews", w()}, {"sources", t()}, {"pages", t()}, {"countries", t()}, {"since", "2026-10-14"}};
}

inline QJsonObject sales()
{
    return {{"orders", w()}, {"revenue", QJsonArray{with(w(), {{"currency", "USD"}})}}, {"refunds", w()}};
}

inline QJsonObject search()
{
    QJsonObject queries{{"today", QJsonArray()},
                        {"week", QJsonArray{QJsonObject{{"name", "mivo"}, {"count", 2}, {"impressions", 9}, {"position", 1.5}}}},
                        {"month", QJsonArray()},
                        {"all", QJsonArray()}};
    return {{"through", "2026-10-13"}, {"clicks", w()}, {"impressions", w()}, {"position", w()}, {"queries", queries}, {"pages", t()}};
}

inline QJsonObject crashes()
{
    QJsonObject group{{"signature", "aaaa"}, {"kind", "crash"}, {"title", "AppModel::stop()"}, {"count", 4},
                      {"people", 2}, {"first", "2026-10-13 10:00:00"}, {"last", "2026-10-14 10:00:00"},
                      {"versions", QJsonArray{"1.0 (17)"}}, {"macs", QJsonArray{"ThinkPad"}},
                      {"systems", QJsonArray{"Debian 12"}}, {"example", "Crash\n\nMivo  AppModel::stop() + 8"}};
    return {{"crashes", w()}, {"freezes", w()}, {"groups", QJsonArray{group}}};
}

inline QJsonObject ready(const QJsonObject& data) { return {{"status", "ready"}, {"data", data}}; }

// Every block ready with its data.
inline QJsonObject full()
{
    return {{"generatedAt", "2026-10-15T18:00:00Z"}, {"site", ready(site())}, {"visitors", ready(visitors())},
            {"sales", ready(sales())}, {"search", ready(search())}, {"crashes", ready(crashes())}};
}

inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace Replies
