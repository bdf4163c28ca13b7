/*
 * Turns the analytics sources and the chosen range into section values whose numbers are already
 * worded, then flattens those into QVariantMaps for the views. Each section builder sets its frame
 * before it looks at the data, and returns with the frame alone when its source holds none. With
 * data, it takes the figures for the range through AnalyticsRanges::pick, makes tiles mostly with
 * countTile() and lists with topList(). The toVariant() overloads at the end nest one another, so
 * a section's map contains the maps of its frame, tiles and rows. Nothing is kept between calls
 * except constant tables, and the current time is passed in where it is needed.
 */
#include "owner/DashboardSections.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace Dashboard {

// The parts that only the sections' own values hold.
QVariantMap toVariant(const TopList::Row& row);
QVariantMap toVariant(const DayBars::Bar& bar);
QVariantMap toVariant(const OriginsSection::Part& part);
QVariantMap toVariant(const CrashRow& row);

namespace {

using Fmt = AnalyticsFormat::Change;
namespace F = AnalyticsFormat;
namespace R = AnalyticsRanges;

// Joins a computed change to the words for what it is compared with. An absent change stays
// absent, so a tile never shows the "vs" words on their own.
std::optional<ChangeLine> line(const std::optional<Fmt>& change, const QString& versus)
{
    if (!change)
        return std::nullopt;
    return ChangeLine{change->text, change->good, versus};
}

// A count tile: the figure for the range and, when there is one to compare with, its change.
Tile countTile(QString label, const Data::Period& period, AnalyticsRange range, bool lowerIsBetter,
               const QString& versus)
{
    const R::Pair p = R::pick(range, period);
    Tile t{std::move(label), F::count(p.now), std::nullopt};
    // There are two ways to end up without a change: the range has no earlier figure, as with all
    // time, or F::change itself gives nothing, which line() passes on.
    if (p.before)
        t.change = line(F::change(p.now, *p.before, lowerIsBetter), versus);
    return t;
}

// Reduces a Top list to the name and count pairs topList() takes, in the same order. With
// countries set, each name first goes through F::country; without it, names such as versions and
// pages are kept as they are.
std::vector<std::pair<QString, double>> named(const std::vector<Data::Top>& list, bool countries)
{
    std::vector<std::pair<QString, double>> rows;
    rows.reserve(list.size());
    for (const Data::Top& t : list)
        rows.emplace_back(countries ? F::country(t.name) : t.name, t.count);
    return rows;
}

// Three outcomes rather than two: an unset optional means the change is neither good nor bad.
// Testing only the contained value would lose the neutral case.
QString tone(const std::optional<bool>& good)
{
    if (!good)
        return QStringLiteral("neutral");
    return *good ? QStringLiteral("good") : QStringLiteral("bad");
}

// Writes the same four keys whether or not there is a change, so a view can read them without
// checking that they exist. hasChange tells an absent change from one with empty text.
QVariantMap changeFields(const std::optional<ChangeLine>& change)
{
    return {{QStringLiteral("hasChange"), bool(change)},
            {QStringLiteral("changeText"), change ? change->text : QString()},
            {QStringLiteral("tone"), change ? tone(change->good) : QStringLiteral("neutral")},
            {QStringLiteral("versus"), change ? change->versus : QString()}};
}

// The element type selects the toVariant() overload, so a new kind of row needs its own overload
// before it can be listed. Order is kept, and an empty vector gives an empty list.
template <typename T>
QVariantList listOf(const std::vector<T>& items)
{
    QVariantList out;
    for (const T& item : items)
        out << toVariant(item);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lists and bars

TopList topList(QString title, const std::vector<std::pair<QString, double>>& rows)
{
    // Takes the first five rows as they come and does no sorting, so the caller's order is the
    // ranking shown. Fewer rows give a shorter list, and no rows leave just the title.
    TopList list{std::move(title), {}};
    for (size_t i = 0; i < rows.size() && i < 5; ++i)
        list.rows.push_back({rows[i].first, F::count(rows[i].second)});
    return list;
}

// Chooses which days to draw and whether each bar is a day or a week. The input must run from
// oldest to newest, one entry per day, because positions in the vector are used as day counts and
// the last entry is taken as the latest day.
Bars bars(const std::vector<Data::Site::Day>& days, AnalyticsRange range)
{
    const int n = static_cast<int>(days.size());
    Bars out;
    // Adds one bar for each day from start to the end of the history. It writes into out, so it is
    // called once per result.
    auto daily = [&](int start) {
        for (int i = start; i < n; ++i)
            out.items.push_back({F::shortDay(days[size_t(i)].day), days[size_t(i)].count});
    };
    if (range == AnalyticsRange::day || range == AnalyticsRange::week || range == AnalyticsRange::month) {
        // A day or a week would give too few bars to show a trend, so both use 14 days; a month
        // uses 30. A history shorter than that starts at index 0.
        const int last = range == AnalyticsRange::month ? 30 : 14;
        out.title = QStringLiteral("Downloads, last %1 days").arg(last);
        daily(std::max(0, n - last));
        return out;
    }
    // All time begins at the first day with a download, which leaves out the empty run before it.
    int first = -1;
    for (int i = 0; i < n; ++i)
        if (days[size_t(i)].count > 0) {
            first = i;
            break;
        }
    // With no downloads at all there is no first day to start from, so the latest 30 days stand in
    // for it.
    if (first < 0)
        first = std::max(0, n - 30);
    // Moves the start back if needed so that at least 14 days are drawn when the history has them.
    // With 40 days and the first download at index 35, start is min(35, 26) = 26, giving 14 bars;
    // with the first download at index 5 it stays 5, giving 35 bars.
    const int start = std::min(first, std::max(0, n - 14));
    const int w = n - start;
    // An empty history has w = 0, and days[start] must not be read then.
    const QString since = w > 0 ? F::shortDay(days[size_t(start)].day) : QString();
    // Up to 90 days are drawn singly; from 91 on they are summed by week, which keeps the number
    // of bars down.
    if (w < 91) {
        out.title = QStringLiteral("Downloads per day, since ") + since;
        daily(start);
        return out;
    }
    // Weeks counted back from the latest day; the earliest holds what remains (one to seven days).
    out.title = QStringLiteral("Downloads per week, since ") + since;
    std::vector<Bars::Item> weeks;
    // Works from the newest day to the oldest so that the latest bar is a full seven days. With n
    // = 100 and start = 5, the ends run 100, 93 and so on down to 9, and the last step covers only
    // days 5 to 8: 14 bars, the earliest holding four days.
    for (int end = n; end > start; end -= 7) {
        const int from = std::max(start, end - 7);
        double sum = 0;
        for (int i = from; i < end; ++i)
            sum += days[size_t(i)].count;
        weeks.push_back({QStringLiteral("Week of ") + F::shortDay(days[size_t(from)].day), sum});
    }
    // The weeks were gathered newest first, so they are copied in reverse to match the
    // oldest-first order of the daily bars.
    out.items.assign(weeks.rbegin(), weeks.rend());
    return out;
}

// Adds the drawing details to what bars() chose: heights, spacing, tooltips and the captions at
// both ends. The bars are scaled to the tallest one in view, so heights can't be compared between
// ranges.
DayBars dayBars(const std::vector<Data::Site::Day>& days, AnalyticsRange range)
{
    const Bars chosen = bars(days, range);
    DayBars out;
    out.title = chosen.title;
    // Starts at 1 rather than 0 so that a period without downloads doesn't divide by zero.
    double peak = 1;
    for (const Bars::Item& item : chosen.items)
        peak = std::max(peak, item.count);
    // Above 40 bars the gaps and corners shrink to make room. Only all time can get there, since
    // the other ranges stop at 14 or 30.
    const bool many = chosen.items.size() > 40;
    out.gap = many ? 2 : 6;
    out.radius = many ? 1.5 : 3;
    for (size_t i = 0; i < chosen.items.size(); ++i) {
        const Bars::Item& item = chosen.items[i];
        // The tallest bar is 64 high and none is lower than 3, so a day without downloads still
        // shows. Counts of 10, 5 and 0 give heights of 64, 32 and 3. Only the final bar is marked
        // as the latest.
        out.bars.push_back({item.label, std::max(64 * item.count / peak, 3.0), i + 1 == chosen.items.size(),
                            item.label + QStringLiteral(": ") + F::count(item.count)});
    }
    out.firstLabel = chosen.items.empty() ? QString() : chosen.items.front().label;
    // The title is the only sign that bars() summed by week, so the word "week" in its weekly
    // title has to stay for this caption to be right. The daily titles don't contain it.
    const bool weekly = range == AnalyticsRange::all && chosen.items.size() >= 2 && chosen.title.contains(QLatin1String("week"));
    out.lastCaption = weekly ? QStringLiteral("This week") : QStringLiteral("Today");
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Downloads and sales

int daysSinceFirstDownload(const std::vector<Data::Site::Day>& days)
{
    // Counts the day of the first download itself: with 10 days and the first download at index 3,
    // the result is 7. Without any download the answer is 1, so the result can be used as a
    // divisor.
    for (size_t i = 0; i < days.size(); ++i)
        if (days[i].count > 0)
            return std::max(1, static_cast<int>(days.size() - i));
    return 1;
}

// Builds the downloads section: the total for the range, a daily average where it says something
// new, the all-time total, the bars and two top lists.
DownloadsSection downloads(const Data::Source<Data::Site>& source, AnalyticsRange range)
{
    DownloadsSection s;
    s.frame = frame(QStringLiteral("Downloads"), QStringLiteral("arrow.down.circle"), Theme::Green, source);
    if (!source.data)
        return s;
    const Data::Site& site = *source.data;
    const QString versus = R::versus(range);
    s.tiles.push_back(countTile(QStringLiteral("Downloads"), site.downloads, range, false, versus));
    const Data::Period& d = site.downloads;
    switch (range) {
    // No average for a single day, as it would equal the Downloads figure.
    case AnalyticsRange::day: break;
    case AnalyticsRange::week:
        // Both periods are divided by the same 7, so the change compares daily averages: 70
        // downloads after 35 reads as 10 a day against 5. The month does the same with a fixed 30,
        // whatever the length of the month.
        s.tiles.push_back({QStringLiteral("Per day"), F::average(d.week / 7),
                           line(F::change(d.week / 7, d.lastWeek / 7, false), versus)});
        break;
    case AnalyticsRange::month:
        s.tiles.push_back({QStringLiteral("Per day"), F::average(d.month / 30),
                           line(F::change(d.month / 30, d.lastMonth / 30, false), versus)});
        break;
    case AnalyticsRange::all:
        // All time has no fixed length, so the divisor is the number of days since the first
        // download, and there is nothing to compare with.
        s.tiles.push_back({QStringLiteral("Per day"), F::average(d.all / daysSinceFirstDownload(site.days)), std::nullopt});
        break;
    }
    // With all time chosen, the first tile already shows this figure.
    if (range != AnalyticsRange::all)
        s.tiles.push_back({QStringLiteral("All time"), F::count(d.all), std::nullopt});
    s.bars = dayBars(site.days, range);
    s.where = topList(QStringLiteral("Where"), named(R::pick(range, site.countries), true));
    s.version = topList(QStringLiteral("Version"), named(R::pick(range, site.versions), false));
    return s;
}

SalesSection sales(const Data::Source<Data::Sales>& source, AnalyticsRange range)
{
    SalesSection s;
    s.frame = frame(QStringLiteral("Sales"), QStringLiteral("creditcard"), Theme::Teal, source);
    if (!source.data)
        return s;
    const Data::Sales& sales = *source.data;
    const QString versus = R::versus(range);
    s.tiles.push_back(countTile(QStringLiteral("Orders"), sales.orders, range, false, versus));
    // No currency is known without a revenue entry, so a dash is shown instead of a zero amount.
    if (sales.revenue.empty()) {
        s.tiles.push_back({QStringLiteral("Revenue"), QStringLiteral("\u2014"), std::nullopt});
    } else {
        // Amounts in different currencies can't be added, so only the first entry is shown. With
        // more than one, the label names the currency to make clear that the figure is partial.
        const Data::Sales::Revenue& first = sales.revenue.front();
        const QString label = sales.revenue.size() == 1 ? QStringLiteral("Revenue")
                                                         : QStringLiteral("Revenue (") + first.currency + QStringLiteral(" only)");
        const R::Pair p = R::pick(range, first.amount);
        Tile t{label, F::money(p.now, first.currency), std::nullopt};
        if (p.before)
            t.change = line(F::moneyChange(p.now, *p.before, first.currency), versus);
        s.tiles.push_back(t);
    }
    // Fewer refunds are better, hence the reversed flag.
    s.tiles.push_back(countTile(QStringLiteral("Refunds"), sales.refunds, range, true, versus));
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Crashes

Data::Source<Data::Crashes> missingCrashes()
{
    // Status off with no data makes crashes() stop after the frame.
    return {Data::Status::off, QStringLiteral("Deploy the site to start receiving reports."), std::nullopt};
}

// Joins the parts with middle dots, such as "3 times · 2 people · 1.4 and older · last" followed
// by the relative time. A part with nothing to say is left out together with its dot.
QString crashSummary(const Data::Crashes::Group& g, const QDateTime& now)
{
    QStringList parts;
    parts << (g.count == 1 ? QStringLiteral("Once") : F::count(g.count) + QStringLiteral(" times"));
    parts << (g.people == 1 ? QStringLiteral("1 person") : F::count(g.people) + QStringLiteral(" people"));
    // "and older" is only true if the versions are listed newest first, which this code relies on
    // and doesn't check.
    if (!g.versions.isEmpty())
        parts << g.versions.front() + (g.versions.size() > 1 ? QStringLiteral(" and older") : QString());
    // A time that F::moment can't turn into a value drops this part and leaves the rest of the
    // summary intact.
    if (const auto last = F::moment(g.last))
        parts << QStringLiteral("last ") + F::relative(*last, now);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The summary, a blank line and the full example, as one plain text.
QString crashReport(const Data::Crashes::Group& g, const QDateTime& now)
{
    return crashSummary(g, now) + QStringLiteral("\n\n") + g.example;
}

CrashesSection crashes(const Data::Source<Data::Crashes>& source, AnalyticsRange range, const QDateTime& now)
{
    CrashesSection s;
    s.frame = frame(QStringLiteral("Crashes & freezes"), QStringLiteral("ladybug"), Theme::Red, source,
                    QStringLiteral("Lists: last 90 days"));
    if (!source.data)
        return s;
    const QString versus = R::versus(range);
    s.tiles.push_back(countTile(QStringLiteral("Crashes"), source.data->crashes, range, true, versus));
    s.tiles.push_back(countTile(QStringLiteral("Freezes"), source.data->freezes, range, true, versus));
    // The groups are not filtered by range: the tiles above follow the picker, while this list
    // stays the same, as the note in the frame says. Any kind other than exactly "freeze" is
    // listed as a crash.
    for (const Data::Crashes::Group& g : source.data->groups)
        s.groups.push_back({g.signature, g.kind == QLatin1String("freeze"), g.title, crashSummary(g, now),
                            g.macs.join(QStringLiteral(", ")) + QStringLiteral(" \u00B7 ") + g.systems.join(QStringLiteral(", ")),
                            g.example});
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Origins

Theme::Hue originHue(const QString& category)
{
    struct Entry {
        const char* name;
        Theme::Hue hue;
    };
    static const Entry table[] = {{"Search", Theme::Orange},      {"AI assistants", Theme::Violet},
                                  {"Social", Theme::Blue},        {"Communities", Theme::Red},
                                  {"Websites & articles", Theme::Green}, {"Email & chat", Theme::Teal}};
    for (const Entry& e : table)
        if (category == QLatin1String(e.name))
            return e.hue;
    return Theme::Slate;
}

// Splits the width between the parts in proportion to their values, after taking off 2 for each
// gap between neighbours. Values 30 and 10 with total 40 and width 202 leave room for 200, giving
// 150 and 50. Each part gets at least 2 so that a tiny share stays visible, and a total of zero
// gives every part that minimum.
std::vector<double> shareBarWidths(const std::vector<double>& values, double total, double width)
{
    std::vector<double> out;
    const double n = static_cast<double>(values.size());
    const double room = width - 2 * (n - 1);
    for (double v : values)
        out.push_back(std::max(total > 0 ? v * room / total : 0.0, 2.0));
    return out;
}

// Builds the split by category, used for the bar and the kinds list, and below it the ranked list
// of single origins. showAll only affects how many origins are listed and what the toggle says.
OriginsSection origins(const Data::Source<Data::Site>& source, AnalyticsRange range, bool showAll)
{
    OriginsSection s;
    s.frame = frame(QStringLiteral("Where people come from"), QStringLiteral("arrow.triangle.branch"), Theme::Violet, source);
    if (!source.data)
        return s;
    const Data::Site& site = *source.data;
    struct Entry {
        QString name;
        QString category;
        R::Pair value;
    };
    std::vector<Entry> kinds;
    // value_or returns a temporary, which the range-for keeps alive for the whole loop. Absent
    // categories therefore act as an empty list.
    for (const Data::OriginGroup& g : site.categories.value_or(std::vector<Data::OriginGroup>{}))
        kinds.push_back({g.name, g.name, R::pick(range, g.period)});
    // The total comes from the categories alone, and it is also the base for the shares of the
    // single origins.
    double total = 0;
    for (const Entry& k : kinds)
        total += k.value.now;
    std::vector<Entry> origins;
    // Origins without visits in the range are dropped here, so the count in the toggle covers only
    // those that can be shown.
    for (const Data::Origin& o : site.origins.value_or(std::vector<Data::Origin>{}))
        if (const R::Pair p = R::pick(range, o.period); p.now > 0)
            origins.push_back({o.name, o.category, p});
    // A stable sort keeps origins with equal counts in the order of the source, so rows don't swap
    // places between refreshes of the same data.
    std::stable_sort(origins.begin(), origins.end(), [](const Entry& a, const Entry& b) { return a.value.now > b.value.now; });

    s.total = total;
    // Returning here also means that no share below is worked out against a total of zero.
    s.empty = total == 0;
    if (s.empty)
        return s;
    const QString versus = R::versus(range);
    // Shared by both lists, which differ only in the dot's colour and the detail text.
    auto row = [&](const Entry& e, Theme::Hue dot, std::optional<QString> detail) {
        ShareRow r{dot, e.name, std::move(detail), std::nullopt, F::count(e.value.now), F::share(e.value.now, total)};
        if (e.value.before)
            r.change = line(F::change(e.value.now, *e.value.before, false), versus);
        return r;
    };
    for (const Entry& k : kinds) {
        // The bar takes only categories with visits now, while the list also keeps one that had
        // visits in the earlier period, so a drop to zero remains visible as a change.
        if (k.value.now > 0)
            s.bar.push_back({k.name, k.value.now, originHue(k.name)});
        if (k.value.now > 0 || (k.value.before && *k.value.before > 0))
            s.kinds.push_back(row(k, originHue(k.name), std::nullopt));
    }
    // Ten origins at most until the list is expanded. With 14 of them, 10 are shown and the toggle
    // reads "Show all 14"; with 10 or fewer there is no toggle.
    const size_t shown = showAll || origins.size() <= 10 ? origins.size() : 10;
    for (size_t i = 0; i < shown; ++i) {
        const Entry& o = origins[i];
        // The category is left out where it would only repeat the name.
        s.origins.push_back(row(o, originHue(o.category), o.category == o.name ? std::nullopt : std::optional<QString>(o.category)));
    }
    if (origins.size() >= 11)
        s.toggle = showAll ? QStringLiteral("Show fewer") : QStringLiteral("Show all %1").arg(origins.size());
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Visitors, search, sign-ups

VisitorsSection visitors(const Data::Source<Data::Visitors>& source, AnalyticsRange range)
{
    // The start of counting matters only for all time, since the total reaches back no further
    // than that day. It is worked out before the frame because the frame carries the note.
    std::optional<QString> note;
    if (range == AnalyticsRange::all && source.data && source.data->since)
        note = QStringLiteral("Counted since ") + F::shortDay(*source.data->since);
    VisitorsSection s;
    s.frame = frame(QStringLiteral("Website visitors"), QStringLiteral("person.2"), Theme::Blue, source, note);
    if (!source.data)
        return s;
    const Data::Visitors& v = *source.data;
    const QString versus = R::versus(range);
    s.tiles.push_back(countTile(QStringLiteral("Visits"), v.visits, range, false, versus));
    s.tiles.push_back(countTile(QStringLiteral("Page views"), v.pageviews, range, false, versus));
    s.pages = topList(QStringLiteral("Most viewed pages"), named(R::pick(range, v.pages), false));
    s.countries = topList(QStringLiteral("Countries"), named(R::pick(range, v.countries), true));
    return s;
}

// Combines two sources that can fail separately. The site source decides the frame and whether
// anything is shown; the state of searchSource only decides between the Google tiles and a reason
// for their absence.
SearchSection search(const Data::Source<Data::Site>& site, const Data::Source<Data::Search>& searchSource,
                     AnalyticsRange range)
{
    std::optional<QString> note;
    if (searchSource.data)
        note = QStringLiteral("Google runs about 2 days behind \u00B7 through ") + F::shortDay(searchSource.data->through);
    SearchSection s;
    s.frame = frame(QStringLiteral("Search and AI"), QStringLiteral("magnifyingglass"), Theme::Orange, site, note);
    if (!site.data)
        return s;
    const std::optional<Data::Referrals>& referrals = site.data->referrals;
    const QString versus = R::versus(range);
    // Referrals are optional even when the site data is there. Without them the two tiles are
    // missing and the engines list has a title but no rows.
    if (referrals) {
        s.referralTiles.push_back(countTile(QStringLiteral("Visits from search engines"), referrals->search, range, false, versus));
        s.referralTiles.push_back(countTile(QStringLiteral("Visits from AI assistants"), referrals->ai, range, false, versus));
    }
    std::vector<std::pair<QString, double>> engines;
    if (referrals)
        engines = named(R::pick(range, referrals->engines), false);
    s.engines = topList(QStringLiteral("Which ones sent visits"), engines);

    // Both conditions are needed: data that comes with another status is not shown, and a ready
    // status without data must not be dereferenced below.
    s.searchShown = searchSource.status == Data::Status::ready && searchSource.data;
    if (s.searchShown) {
        const Data::Search& g = *searchSource.data;
        // The Google figures run behind, so the day range holds the latest day they cover, not
        // today. The labels and the comparison are reworded for that range; the referral tiles
        // above keep "vs yesterday".
        const bool day = range == AnalyticsRange::day;
        const QString ending = day ? QStringLiteral(", latest day") : QString();
        const QString googleVersus = day ? QStringLiteral("vs day before") : versus;
        s.searchTiles.push_back(countTile(QStringLiteral("Google clicks") + ending, g.clicks, range, false, googleVersus));
        s.searchTiles.push_back(countTile(QStringLiteral("Google appearances") + ending, g.impressions, range, false, googleVersus));
        const R::Pair p = R::pick(range, g.position);
        // Positions count from 1, so 0 means there is none to show and a dash takes its place.
        Tile position{QStringLiteral("Average position") + ending, p.now > 0 ? F::oneDecimal(p.now) : QStringLiteral("\u2014"),
                      std::nullopt};
        if (p.before)
            position.change = line(F::positionChange(p.now, *p.before), googleVersus);
        s.searchTiles.push_back(position);
        std::vector<std::pair<QString, double>> queries;
        for (const Data::Search::Query& q : R::pick(range, g.queries))
            queries.emplace_back(q.name, q.count);
        s.queries = topList(QStringLiteral("Top Google searches \u00B7 clicks"), queries);
    } else if (searchSource.status == Data::Status::error) {
        // An error shows the source's own message when it has one. Any other state gets the setup
        // hint below.
        s.reason = searchSource.message.value_or(QStringLiteral("Search Console couldn't be read."));
    } else {
        s.reason = QStringLiteral("Appearances, clicks, position and top searches appear once Search Console is "
                                  "connected (LAUNCH.md, Analytics setup).");
    }
    return s;
}

SignupsSection signups(const Data::Source<Data::Site>& source, AnalyticsRange range)
{
    SignupsSection s;
    s.frame = frame(QStringLiteral("Sign-ups"), QStringLiteral("envelope"), Theme::Pink, source);
    if (!source.data)
        return s;
    const Data::Site& site = *source.data;
    s.tiles.push_back(countTile(QStringLiteral("Access requests"), site.accessRequests, range, false, R::versus(range)));
    Tile list{QStringLiteral("Update-email list"), F::count(site.updateEmails.subscribed), std::nullopt};
    const Data::Period& joined = site.updateEmails.joined;
    // All time falls through to the month's figure here, which is harmless because the next
    // condition excludes that range.
    const double inRange = range == AnalyticsRange::day ? joined.today : range == AnalyticsRange::week ? joined.week : joined.month;
    // Reuses the change line for something that isn't a comparison: 3 people joining this week
    // reads "+3 joined" with "this week" where the "vs" words usually stand.
    if (range != AnalyticsRange::all && inRange != 0)
        list.change = ChangeLine{QStringLiteral("+") + F::count(inRange) + QStringLiteral(" joined"), true, R::title(range).toLower()};
    s.tiles.push_back(list);
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Share links

const std::vector<ShareLink>& shareLinks()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ShareLink> links = {
        {QStringLiteral("X (Twitter)"), QStringLiteral("x")},
        {QStringLiteral("Threads"), QStringLiteral("threads")},
        {QStringLiteral("Reddit"), QStringLiteral("reddit")},
        {QStringLiteral("LinkedIn"), QStringLiteral("linkedin")},
        {QStringLiteral("Instagram"), QStringLiteral("instagram")},
        {QStringLiteral("YouTube"), QStringLiteral("youtube")},
        {QStringLiteral("Product Hunt"), QStringLiteral("producthunt")},
        {QStringLiteral("Hacker News"), QStringLiteral("hackernews")},
        {QStringLiteral("Newsletter"), QStringLiteral("newsletter")},
        {QStringLiteral("WhatsApp"), QStringLiteral("whatsapp")},
    };
    return links;
}

// The host is expected without a scheme, since fullLink() puts one in front of this same text. The
// tag is inserted as it is, without URL encoding, so it must hold only characters that are valid
// in a query, as the tags in shareLinks() do.
QString shownLink(const QString& host, const QString& tag) { return host + QStringLiteral("/?ref=") + tag; }

QString fullLink(const QString& host, const QString& tag) { return QStringLiteral("https://") + shownLink(host, tag); }

// ---------------------------------------------------------------------------------------------------------------
// For the views

QVariantMap toVariant(const Frame& f)
{
    // Anything other than content or failed is passed on as "off".
    const char* show = f.show == Frame::Show::content ? "content" : f.show == Frame::Show::failed ? "failed" : "off";
    return {{QStringLiteral("title"), f.title},
            {QStringLiteral("icon"), f.icon},
            {QStringLiteral("hue"), int(f.hue)},
            {QStringLiteral("show"), QLatin1String(show)},
            {QStringLiteral("message"), f.message},
            {QStringLiteral("note"), f.note.value_or(QString())}};
}

QVariantMap toVariant(const Tile& t)
{
    // Starts from the four change fields and adds to them, so label and value sit beside them in
    // one flat map.
    QVariantMap m = changeFields(t.change);
    m.insert(QStringLiteral("label"), t.label);
    m.insert(QStringLiteral("value"), t.value);
    return m;
}

QVariantMap toVariant(const TopList::Row& r) { return {{QStringLiteral("name"), r.name}, {QStringLiteral("count"), r.count}}; }

QVariantMap toVariant(const TopList& l) { return {{QStringLiteral("title"), l.title}, {QStringLiteral("rows"), listOf(l.rows)}}; }

QVariantMap toVariant(const DayBars::Bar& b)
{
    return {{QStringLiteral("label"), b.label},
            {QStringLiteral("height"), b.height},
            {QStringLiteral("latest"), b.latest},
            {QStringLiteral("tooltip"), b.tooltip}};
}

QVariantMap toVariant(const DayBars& b)
{
    return {{QStringLiteral("title"), b.title},     {QStringLiteral("bars"), listOf(b.bars)},
            {QStringLiteral("gap"), b.gap},         {QStringLiteral("radius"), b.radius},
            {QStringLiteral("firstLabel"), b.firstLabel}, {QStringLiteral("lastCaption"), b.lastCaption}};
}

QVariantMap toVariant(const ShareRow& r)
{
    QVariantMap m = changeFields(r.change);
    m.insert(QStringLiteral("dot"), int(r.dot));
    m.insert(QStringLiteral("name"), r.name);
    m.insert(QStringLiteral("detail"), r.detail.value_or(QString()));
    // Because an absent detail is sent as an empty string, this flag is what tells the view
    // whether there is one.
    m.insert(QStringLiteral("hasDetail"), bool(r.detail));
    m.insert(QStringLiteral("tooltip"), r.change ? r.change->text + QLatin1Char(' ') + r.change->versus : QString());
    m.insert(QStringLiteral("count"), r.count);
    m.insert(QStringLiteral("share"), r.share);
    return m;
}

QVariantMap toVariant(const OriginsSection::Part& p)
{
    return {{QStringLiteral("name"), p.name}, {QStringLiteral("value"), p.value}, {QStringLiteral("hue"), int(p.hue)}};
}

QVariantMap toVariant(const CrashRow& r)
{
    return {{QStringLiteral("signature"), r.signature}, {QStringLiteral("freeze"), r.freeze},
            {QStringLiteral("title"), r.title},         {QStringLiteral("summary"), r.summary},
            {QStringLiteral("details"), r.details},     {QStringLiteral("example"), r.example}};
}

QVariantMap toVariant(const DownloadsSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)}, {QStringLiteral("tiles"), listOf(s.tiles)},
            {QStringLiteral("bars"), toVariant(s.bars)},   {QStringLiteral("where"), toVariant(s.where)},
            {QStringLiteral("version"), toVariant(s.version)}};
}

QVariantMap toVariant(const SalesSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)}, {QStringLiteral("tiles"), listOf(s.tiles)}};
}

QVariantMap toVariant(const CrashesSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)}, {QStringLiteral("tiles"), listOf(s.tiles)},
            {QStringLiteral("groups"), listOf(s.groups)}};
}

// An empty toggle text means no toggle. When empty is true the builder stopped early, so the lists
// have no rows.
QVariantMap toVariant(const OriginsSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)},     {QStringLiteral("empty"), s.empty},
            {QStringLiteral("bar"), listOf(s.bar)},            {QStringLiteral("total"), s.total},
            {QStringLiteral("kinds"), listOf(s.kinds)},        {QStringLiteral("origins"), listOf(s.origins)},
            {QStringLiteral("toggle"), s.toggle.value_or(QString())}};
}

QVariantMap toVariant(const VisitorsSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)}, {QStringLiteral("tiles"), listOf(s.tiles)},
            {QStringLiteral("pages"), toVariant(s.pages)}, {QStringLiteral("countries"), toVariant(s.countries)}};
}

// reason is filled only when searchShown is false, and the search tiles and queries only when it
// is true, so a view should check that flag first.
QVariantMap toVariant(const SearchSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)},
            {QStringLiteral("referralTiles"), listOf(s.referralTiles)},
            {QStringLiteral("searchShown"), s.searchShown},
            {QStringLiteral("searchTiles"), listOf(s.searchTiles)},
            {QStringLiteral("queries"), toVariant(s.queries)},
            {QStringLiteral("engines"), toVariant(s.engines)},
            {QStringLiteral("reason"), s.reason}};
}

QVariantMap toVariant(const SignupsSection& s)
{
    return {{QStringLiteral("frame"), toVariant(s.frame)}, {QStringLiteral("tiles"), listOf(s.tiles)}};
}

} // namespace Dashboard
