// What each dashboard section shows for a block and a range: the frame's state, the tiles and their change lines,
// the day bars, the lists, the crash groups, the origins and the share links.
#include "owner/DashboardSections.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Dashboard;
using P = Data::Period;

namespace {

// The expected texts hold grouped numbers and English month names, which follow the process-wide
// default locale. The fixture sets it for each test and puts back the one it found when it was
// constructed.
class Sections : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLatin1String("en_US"))); }
    void TearDown() override { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

// Wraps a block as a reply delivers it when it could be read: ready status, no reason text, data
// present.
template <typename T>
Data::Source<T> ready(T data)
{
    return {Data::Status::ready, std::nullopt, std::move(data)};
}

QStringList labels(const std::vector<Tile>& tiles)
{
    QStringList out;
    for (const Tile& t : tiles)
        out << t.label;
    return out;
}

// Gives consecutive days that end on 14 October 2026, the last count being the newest. Four counts
// start at 14 + 0 - 4 + 1, the 11th. An empty list gives no days.
std::vector<Data::Site::Day> days(const std::vector<double>& counts)
{
    std::vector<Data::Site::Day> out;
    const QDate last(2026, 10, 14);
    // The sizes are cast before the subtraction because an unsigned difference below zero would
    // wrap to a huge number of days.
    for (size_t i = 0; i < counts.size(); ++i)
        out.push_back({last.addDays(qint64(i) - qint64(counts.size()) + 1).toString(QStringLiteral("yyyy-MM-dd")), counts[i]});
    return out;
}

// The periods read today, yesterday, this week, last week, this month, last month, all time. The
// first download falls on the third of four days, and India comes once as a code and once as a
// name; the tests below rely on both.
Data::Site site()
{
    Data::Site s;
    s.downloads = P{12, 36, 214, 120, 440, 96, 452};
    s.days = days({0, 0, 4, 6});
    s.countries.all = {{"??", 5}, {"in", 3}, {"India", 2}};
    s.versions.all = {{"1.0 (17)", 4}};
    s.accessRequests = P{5, 4, 9, 4, 31, 12, 43};
    s.updateEmails = {120, P{3, 2, 12, 7, 30, 11, 48}};
    return s;
}

} // namespace

TEST_F(Sections, TheFrameShowsContentOnlyForAReadyBlockWithItsData)
{
    struct Case { Data::Status status; bool data; Frame::Show show; };
    // Ready needs its data to show content. Off and error decide the frame by status alone, even
    // when data came along.
    for (const Case& c : {Case{Data::Status::ready, true, Frame::Show::content}, Case{Data::Status::ready, false, Frame::Show::notConnected},
                          Case{Data::Status::off, true, Frame::Show::notConnected}, Case{Data::Status::off, false, Frame::Show::notConnected},
                          Case{Data::Status::error, true, Frame::Show::failed}, Case{Data::Status::error, false, Frame::Show::failed}}) {
        Data::Source<Data::Site> s{c.status, std::nullopt, c.data ? std::optional(site()) : std::nullopt};
        const Frame f = downloads(s, AnalyticsRange::day).frame;
        EXPECT_EQ(f.show, c.show) << int(c.status) << c.data;
        EXPECT_EQ(f.message, QString()) << "no message: an empty text";
    }
    // Stands for a reply without a crashes block. The section then has its own message and keeps
    // its note, but has no tiles.
    const Data::Source<Data::Crashes> missing = missingCrashes();
    const CrashesSection c = crashes(missing, AnalyticsRange::day, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(c.frame.show, Frame::Show::notConnected);
    EXPECT_EQ(c.frame.message, QStringLiteral("Deploy the site to start receiving reports."));
    EXPECT_EQ(c.frame.note, QStringLiteral("Lists: last 90 days"));
    EXPECT_TRUE(c.tiles.empty());
}

TEST_F(Sections, DownloadsTilesFollowTheRange)
{
    const auto source = ready(site());
    const DownloadsSection day = downloads(source, AnalyticsRange::day);
    EXPECT_EQ(labels(day.tiles), (QStringList{"Downloads", "All time"}));
    // 36 down to 12 loses 24 of 36, which is 66.7% and rounds to 67%.
    EXPECT_EQ(day.tiles[0], (Tile{"Downloads", "12", ChangeLine{"\u25BC 67%", false, "vs yesterday"}}));
    EXPECT_EQ(day.tiles[1], (Tile{"All time", "452", std::nullopt}));
    const DownloadsSection week = downloads(source, AnalyticsRange::week);
    EXPECT_EQ(labels(week.tiles), (QStringList{"Downloads", "Per day", "All time"}));
    // 214 over 7 days is 30.6, shown as 31. Last week's 120 over 7 is 17.1, and the rise of 13.4
    // on that is 78%.
    EXPECT_EQ(week.tiles[1], (Tile{"Per day", "31", ChangeLine{"\u25B2 78%", true, "vs last week"}}));
    const DownloadsSection month = downloads(source, AnalyticsRange::month);
    EXPECT_EQ(month.tiles[1].value, QStringLiteral("15")); // 440 / 30
    // Last month is 96 / 30 = 3.2 a day and this month 14.67, a rise of 11.47. A difference keeps
    // its decimal above ten, where an average would drop it.
    EXPECT_EQ(month.tiles[1].change->text, QStringLiteral("\u25B2 11.5")) << "last month per day is under 10: a difference";
    EXPECT_EQ(month.tiles[1].change->versus, QStringLiteral("vs last month"));
    const DownloadsSection all = downloads(source, AnalyticsRange::all);
    // For all time the first tile already shows the total, so no separate All time tile follows.
    EXPECT_EQ(labels(all.tiles), (QStringList{"Downloads", "Per day"}));
    EXPECT_EQ(all.tiles[0], (Tile{"Downloads", "452", std::nullopt}));
    EXPECT_EQ(all.tiles[1].value, QStringLiteral("226")) << "452 over the two days since the first download";
    // Rows keep the reply's order and aren't merged by name: the code "in" and the text "India"
    // stay two rows.
    EXPECT_EQ(all.where.rows, (std::vector<TopList::Row>{{"Unknown", "5"}, {"India", "3"}, {"India", "2"}}));
    EXPECT_EQ(all.version.rows, (std::vector<TopList::Row>{{"1.0 (17)", "4"}}));

    // The day of the first download counts too, so a download on the third of four days gives 2.
    // With no days or no downloads the result is 1, which keeps it usable as a divisor.
    EXPECT_EQ(daysSinceFirstDownload(days({0, 0, 1, 0})), 2);
    EXPECT_EQ(daysSinceFirstDownload({}), 1);
    EXPECT_EQ(daysSinceFirstDownload(days({0, 0})), 1);
    Data::Site quiet = site();
    quiet.downloads.today = quiet.downloads.yesterday = 0;
    EXPECT_FALSE(downloads(ready(quiet), AnalyticsRange::day).tiles[0].change) << "both zero: a blank change line";
}

TEST_F(Sections, DayBarsChooseTheirWindowAndDrawing)
{
    // The title names the window even when fewer days exist: ten days give ten bars under "last 14
    // days".
    Bars b = bars(days(std::vector<double>(10, 1)), AnalyticsRange::week);
    EXPECT_EQ(b.title, QStringLiteral("Downloads, last 14 days"));
    EXPECT_EQ(b.items.size(), 10u);
    EXPECT_EQ(bars(days(std::vector<double>(40, 1)), AnalyticsRange::month).items.size(), 30u);

    const DayBars none = dayBars({}, AnalyticsRange::all);
    EXPECT_EQ(none.title, QStringLiteral("Downloads per day, since "));
    EXPECT_TRUE(none.bars.empty());
    EXPECT_EQ(none.firstLabel, QString());
    EXPECT_EQ(none.lastCaption, QStringLiteral("Today"));

    // The first download is at index 95 of 100. Starting there would leave five bars, so the
    // window starts no later than index 100 - 14 = 86.
    std::vector<double> late(100, 0);
    for (int i = 95; i < 100; ++i)
        late[size_t(i)] = 2;
    EXPECT_EQ(bars(days(late), AnalyticsRange::all).items.size(), 14u) << "min(95, 86): the last 14 days";
    // With no download at all there is no first day to start from, and the window is the last 30
    // days. The peak counts as at least 1, so the heights need no division by zero.
    const DayBars zeros = dayBars(days(std::vector<double>(100, 0)), AnalyticsRange::all);
    EXPECT_EQ(zeros.bars.size(), 30u);
    for (const DayBars::Bar& bar : zeros.bars)
        EXPECT_EQ(bar.height, 3) << "peak 1: every bar a 3-point stub";

    // Downloads start at index 50, so 150 days are covered. That is too many for daily bars, and
    // weeks are cut from the newest day backwards: 21 full weeks and 3 days over make 22 bars.
    std::vector<double> long_(200, 0);
    for (int i = 50; i < 200; ++i)
        long_[size_t(i)] = 1;
    const DayBars weekly = dayBars(days(long_), AnalyticsRange::all);
    ASSERT_EQ(weekly.bars.size(), 22u);
    // "Week of " has eight characters, so mid(8) leaves the date that the title must name.
    EXPECT_EQ(weekly.title, QStringLiteral("Downloads per week, since ") + weekly.bars.front().label.mid(8));
    EXPECT_TRUE(weekly.bars.front().label.startsWith(QLatin1String("Week of ")));
    EXPECT_EQ(weekly.lastCaption, QStringLiteral("This week"));
    EXPECT_EQ(weekly.gap, 6);
    const Bars weeklyItems = bars(days(long_), AnalyticsRange::all);
    EXPECT_EQ(weeklyItems.items.front().count, 3) << "the earliest week holds the three days left over";
    EXPECT_EQ(weeklyItems.items.back().count, 7);

    // 90 days is the largest span still drawn by day, with a narrow gap so that the bars fit. One
    // day more changes to weeks: 91 / 7 gives exactly 13 bars.
    std::vector<double> ninety(90, 1);
    const DayBars ninetyBars = dayBars(days(ninety), AnalyticsRange::all);
    EXPECT_EQ(ninetyBars.bars.size(), 90u);
    EXPECT_EQ(ninetyBars.gap, 2);
    EXPECT_EQ(ninetyBars.radius, 1.5);
    EXPECT_EQ(dayBars(days(std::vector<double>(91, 1)), AnalyticsRange::all).bars.size(), 13u);

    // The busiest day, 1234, gets the full height of 64, and the day without downloads keeps a
    // stub of 3. The tooltip rounds 2.5 to 3, and only the last bar is marked as the latest.
    const DayBars drawn = dayBars(days({2.5, 1234, 0}), AnalyticsRange::day);
    EXPECT_EQ(drawn.bars[0].tooltip, drawn.bars[0].label + QStringLiteral(": 3"));
    EXPECT_EQ(drawn.bars[1].tooltip, drawn.bars[1].label + QStringLiteral(": 1,234"));
    EXPECT_EQ(drawn.bars[1].height, 64);
    EXPECT_EQ(drawn.bars[2].height, 3);
    EXPECT_TRUE(drawn.bars[2].latest);
    EXPECT_FALSE(drawn.bars[1].latest);
    EXPECT_EQ(drawn.bars[0].label, QStringLiteral("12 Oct"));

    // Seven entries go in and five come out: a top list is cut to five rows.
    std::vector<std::pair<QString, double>> seven;
    for (int i = 0; i < 7; ++i)
        seven.emplace_back(QString::number(i), i);
    EXPECT_EQ(topList(QStringLiteral("Where"), seven).rows.size(), 5u);
}

TEST_F(Sections, SalesRevenueAndRefunds)
{
    Data::Sales s;
    // Orders fall from 9 to 4 and refunds rise from 1 to 3. Both are bad, because the refunds tile
    // treats lower as better.
    s.orders = P{4, 9, 31, 0, 31, 0, 31};
    s.refunds = P{3, 1, 1, 0, 1, 0, 1};
    // Without a currency in the reply, revenue is a dash with no change line, not a zero amount.
    SalesSection empty = sales(ready(s), AnalyticsRange::day);
    EXPECT_EQ(empty.tiles[1], (Tile{"Revenue", "\u2014", std::nullopt}));
    EXPECT_EQ(empty.tiles[0].change->good, false) << "fewer orders than before is bad";
    EXPECT_EQ(empty.tiles[2].change->good, false) << "more refunds than before is bad";
    // With two currencies only the first is shown and the label says so, since amounts in
    // different currencies can't be added. With EUR removed the label is plain Revenue. Last
    // week's 0 makes the change an amount, not a percentage.
    s.revenue = {{"USD", P{11600, 26100, 89900, 0, 89900, 0, 89900}}, {"EUR", P{}}};
    const SalesSection two = sales(ready(s), AnalyticsRange::week);
    EXPECT_EQ(two.tiles[1], (Tile{"Revenue (USD only)", "$899", ChangeLine{"\u25B2 $899", true, "vs last week"}}));
    s.revenue.pop_back();
    EXPECT_EQ(sales(ready(s), AnalyticsRange::day).tiles[1].label, QStringLiteral("Revenue"));
    EXPECT_FALSE(sales(ready(s), AnalyticsRange::all).tiles[1].change);
    const Data::Source<Data::Sales> failed{Data::Status::error, QStringLiteral("Stripe refused."), std::nullopt};
    EXPECT_EQ(sales(failed, AnalyticsRange::day).frame.show, Frame::Show::failed);
}

TEST_F(Sections, CrashGroupsAndTheirSummaries)
{
    const QDateTime now(QDate(2026, 10, 15), QTime(18, 0), QTimeZone::utc());
    // The last report came at 16:00 UTC, two hours before now. One report reads as "Once" and one
    // person is singular.
    Data::Crashes::Group g{"sig", "crash", "AppModel::stop()", 1, 1, "2026-10-14 10:00:00", "2026-10-15 16:00:00",
                           {"1.0 (17)"}, {"ThinkPad", "XPS"}, {"Debian 12"}, "Crash\n\nframes"};
    EXPECT_EQ(crashSummary(g, now), QStringLiteral("Once \u00B7 1 person \u00B7 1.0 (17) \u00B7 last 2 hr. ago"));
    g.count = 1234;
    g.people = 3;
    // With more than one version only the first is named, followed by "and older". The last time
    // can't be parsed as a date and time, so that part is left out instead of shown raw; an empty
    // version list is left out in the same way.
    g.versions = {"1.0 (17)", "1.0 (16)"};
    g.last = "yesterday";
    EXPECT_EQ(crashSummary(g, now), QStringLiteral("1,234 times \u00B7 3 people \u00B7 1.0 (17) and older"));
    g.versions.clear();
    EXPECT_EQ(crashSummary(g, now), QStringLiteral("1,234 times \u00B7 3 people"));
    // The copied report is the summary, a blank line and then the group's own text.
    EXPECT_EQ(crashReport(g, now), QStringLiteral("1,234 times \u00B7 3 people\n\nCrash\n\nframes"));

    Data::Crashes block{P{4, 1, 6, 2, 6, 0, 6}, P{0, 0, 3, 0, 3, 0, 3}, {}};
    // Both copies are taken after the edits above, so they share g's counts and its empty version
    // list, and differ only in signature, kind and devices.
    Data::Crashes::Group freeze = g;
    freeze.signature = "second";
    freeze.kind = "freeze";
    freeze.macs.clear();
    Data::Crashes::Group odd = g;
    odd.signature = "third";
    odd.kind = "hang";
    block.groups = {g, freeze, odd};
    const CrashesSection s = crashes(ready(block), AnalyticsRange::day, now);
    // 1 to 4 is a rise of 3, and more crashes are bad. Freezes are zero today and yesterday, so
    // they have no change line.
    EXPECT_EQ(s.tiles[0], (Tile{"Crashes", "4", ChangeLine{"\u25B2 3", false, "vs yesterday"}}));
    EXPECT_EQ(s.tiles[1], (Tile{"Freezes", "0", std::nullopt}));
    ASSERT_EQ(s.groups.size(), 3u);
    EXPECT_EQ(s.groups[0].signature, QStringLiteral("sig")) << "the reply's order";
    EXPECT_FALSE(s.groups[0].freeze);
    EXPECT_TRUE(s.groups[1].freeze);
    EXPECT_FALSE(s.groups[2].freeze) << "any kind but freeze is a crash";
    EXPECT_EQ(s.groups[0].details, QStringLiteral("ThinkPad, XPS \u00B7 Debian 12"));
    EXPECT_EQ(s.groups[1].details, QStringLiteral(" \u00B7 Debian 12"));
    EXPECT_FALSE(crashes(ready(block), AnalyticsRange::all, now).tiles[0].change);
}

TEST_F(Sections, OriginsShareTheKindsTotal)
{
    Data::Site s = site();
    EXPECT_TRUE(origins(ready(s), AnalyticsRange::day, false).empty) << "no categories: no visits";
    // Today's counts are 50, 0, 30, 20 and 0, which makes the total 100. Social has visits only
    // yesterday, and Email & chat has none in either period and so gets no row. Rows keep this
    // order and aren't sorted by count.
    s.categories = std::vector<Data::OriginGroup>{{"Search", P{50, 0, 0, 0, 0, 0, 40}},
                                                  {"Social", P{0, 10, 0, 0, 0, 0, 0}},
                                                  {"Mystery", P{30, 30, 0, 0, 0, 0, 0}},
                                                  {"Communities", P{20, 0, 0, 0, 0, 0, 0}},
                                                  {"Email & chat", P{}}};
    std::vector<Data::Origin> list;
    // The counts repeat 1, 2, 3, so o2, o5 and o8 share the highest count, which tests that
    // sorting keeps equal entries in order.
    for (int i = 0; i < 11; ++i)
        list.push_back({QStringLiteral("o%1").arg(i), QStringLiteral("Search"), P{double(i % 3 + 1), 0, 0, 0, 0, 0, 0}});
    // Direct has 0.4 visits, enough to be listed last with a share below 1%. Gone has visits only
    // yesterday and isn't listed, so 11 + 1 = 12 origins remain.
    list.push_back({"Direct", "Direct", P{0.4, 0, 0, 0, 0, 0, 0}});
    list.push_back({"Gone", "Search", P{0, 9, 0, 0, 0, 0, 0}});
    s.origins = list;
    const OriginsSection o = origins(ready(s), AnalyticsRange::day, false);
    ASSERT_FALSE(o.empty);
    EXPECT_EQ(o.total, 100);
    ASSERT_EQ(o.bar.size(), 3u) << "kinds with visits now";
    EXPECT_EQ(o.bar[1].hue, Theme::Slate) << "a kind not in the table";
    ASSERT_EQ(o.kinds.size(), 4u) << "Social had visits only before: a row, no segment";
    EXPECT_EQ(o.kinds[1].name, QStringLiteral("Social"));
    EXPECT_EQ(o.kinds[1].count, QStringLiteral("0"));
    EXPECT_EQ(o.kinds[1].share, QStringLiteral("0%"));
    EXPECT_EQ(o.kinds[1].change, (ChangeLine{"\u25BC 100%", false, "vs yesterday"}));
    EXPECT_EQ(o.kinds[2].change, (ChangeLine{"Same", std::nullopt, "vs yesterday"}));
    EXPECT_EQ(o.kinds[0].share, QStringLiteral("50%"));
    ASSERT_EQ(o.origins.size(), 10u) << "12 with visits now, the first ten shown";
    EXPECT_EQ(o.toggle, QStringLiteral("Show all 12"));
    // Highest first; equal counts keep the reply's order.
    EXPECT_EQ(o.origins[0].name, QStringLiteral("o2"));
    EXPECT_EQ(o.origins[1].name, QStringLiteral("o5"));
    EXPECT_EQ(o.origins[0].detail, QStringLiteral("Search"));
    EXPECT_EQ(o.origins[0].dot, Theme::Orange);
    // The last argument expands the list: all twelve origins are shown, and the toggle then offers
    // the way back.
    const OriginsSection whole = origins(ready(s), AnalyticsRange::day, true);
    ASSERT_EQ(whole.origins.size(), 12u);
    EXPECT_EQ(whole.toggle, QStringLiteral("Show fewer"));
    EXPECT_EQ(whole.origins.back().name, QStringLiteral("Direct"));
    EXPECT_FALSE(whole.origins.back().detail) << "a category equal to the name is no detail";
    EXPECT_EQ(whole.origins.back().share, QStringLiteral("<1%"));
    // Only Search has an all-time count, 40, so it is the single row and has the whole share.
    const OriginsSection allTime = origins(ready(s), AnalyticsRange::all, false);
    ASSERT_EQ(allTime.kinds.size(), 1u);
    EXPECT_EQ(allTime.kinds[0].share, QStringLiteral("100%"));
    EXPECT_FALSE(allTime.kinds[0].change) << "all time compares with nothing";
    // Exactly ten origins fit without expanding, so there is nothing to toggle.
    s.origins->resize(10);
    EXPECT_FALSE(origins(ready(s), AnalyticsRange::day, false).toggle);

    // Three segments need two gaps of 2, which leaves 296 of the 300: half of that is 148, then
    // 88.8 and 59.2. A segment never gets narrower than 2, as the next check shows with 0.001 of
    // 100.
    const std::vector<double> widths = shareBarWidths({50, 30, 20}, 100, 300);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_DOUBLE_EQ(widths[0], 148);
    EXPECT_DOUBLE_EQ(widths[1], 88.8);
    EXPECT_DOUBLE_EQ(widths[2], 59.2);
    EXPECT_EQ(shareBarWidths({0.001}, 100, 300).front(), 2);
    EXPECT_EQ(originHue(QStringLiteral("search")), Theme::Slate) << "names match exactly";
    EXPECT_EQ(originHue(QStringLiteral("Websites & articles")), Theme::Green);
}

TEST_F(Sections, VisitorsSearchAndSignups)
{
    Data::Visitors v;
    // 100 to 120 is a rise of 20%. The all-time count of 1234.5 rounds up to 1,235.
    v.visits = P{120, 100, 0, 0, 0, 0, 1234.5};
    v.pageviews = P{4, 4, 0, 0, 0, 0, 0};
    v.countries.today = {{"us", 3}, {"??", 1}, {"Narnia", 1}};
    v.since = "2026-10-18";
    const VisitorsSection day = visitors(ready(v), AnalyticsRange::day);
    EXPECT_EQ(day.tiles[0], (Tile{"Visits", "120", ChangeLine{"\u25B2 20%", true, "vs yesterday"}}));
    EXPECT_EQ(day.tiles[1].change, (ChangeLine{"Same", std::nullopt, "vs yesterday"}));
    // The starting date matters only where the figure covers the whole time, so the note appears
    // for all time and not for the day.
    EXPECT_FALSE(day.frame.note);
    EXPECT_EQ(day.countries.rows, (std::vector<TopList::Row>{{"United States", "3"}, {"Unknown", "1"}, {"Narnia", "1"}}));
    const VisitorsSection all = visitors(ready(v), AnalyticsRange::all);
    EXPECT_EQ(all.frame.note, QStringLiteral("Counted since 18 Oct"));
    EXPECT_EQ(all.tiles[0].value, QStringLiteral("1,235"));
    EXPECT_FALSE(all.tiles[0].change);
    EXPECT_EQ(visitors({Data::Status::off, std::nullopt, v}, AnalyticsRange::all).frame.note, QStringLiteral("Counted since 18 Oct"))
        << "the note follows the block's presence, not its status";

    Data::Site s = site();
    Data::Search g;
    g.through = "2026-10-13";
    g.clicks = P{6, 4, 31, 9, 52, 11, 63};
    // Today's 6.5 after 8.0 is better by 1.5 places. The week's zeros mean that there is no
    // position, so the tile shows a dash without a change. The month's 12.345 keeps its decimal
    // although it is above ten, where an average would be whole.
    g.position = P{6.5, 8.0, 0, 0, 12.345, 0, 22};
    g.queries.today = {{"mivo", 9, 220, 6.1}};
    const SearchSection day2 = search(ready(s), ready(g), AnalyticsRange::day);
    EXPECT_EQ(day2.frame.note, QStringLiteral("Google runs about 2 days behind \u00B7 through 13 Oct"));
    EXPECT_TRUE(day2.referralTiles.empty()) << "no referrals in the site block";
    EXPECT_TRUE(day2.engines.rows.empty());
    ASSERT_TRUE(day2.searchShown);
    // Google's figures lag behind, so for the day range the labels say "latest day" and the
    // comparison is with the day before, not with yesterday. The wider ranges use the plain
    // labels.
    EXPECT_EQ(labels(day2.searchTiles), (QStringList{"Google clicks, latest day", "Google appearances, latest day", "Average position, latest day"}));
    EXPECT_EQ(day2.searchTiles[0].change->versus, QStringLiteral("vs day before"));
    EXPECT_EQ(day2.searchTiles[2], (Tile{"Average position, latest day", "6.5", ChangeLine{"\u25B2 1.5 places", true, "vs day before"}}));
    EXPECT_EQ(day2.queries.rows, (std::vector<TopList::Row>{{"mivo", "9"}}));
    const SearchSection week = search(ready(s), ready(g), AnalyticsRange::week);
    EXPECT_EQ(week.searchTiles[2].value, QStringLiteral("\u2014"));
    EXPECT_FALSE(week.searchTiles[2].change);
    EXPECT_EQ(week.searchTiles[0].label, QStringLiteral("Google clicks"));
    EXPECT_EQ(search(ready(s), ready(g), AnalyticsRange::month).searchTiles[2].value, QStringLiteral("12.3"));

    s.referrals = Data::Referrals{P{21, 30, 0, 0, 0, 0, 0}, P{}, {}};
    s.referrals->engines.today = {{"Google", 160}};
    // An error hides the search tiles even though data came with it, and a general sentence stands
    // in for the missing reason. The referral tiles come from the site block and stay, compared
    // with yesterday as usual.
    const Data::Source<Data::Search> failed{Data::Status::error, std::nullopt, g};
    const SearchSection down = search(ready(s), failed, AnalyticsRange::day);
    EXPECT_FALSE(down.searchShown);
    EXPECT_EQ(down.reason, QStringLiteral("Search Console couldn't be read."));
    EXPECT_TRUE(down.frame.note) << "an error that carries data keeps the note";
    EXPECT_EQ(labels(down.referralTiles), (QStringList{"Visits from search engines", "Visits from AI assistants"}));
    EXPECT_EQ(down.referralTiles[0].change->versus, QStringLiteral("vs yesterday"));
    EXPECT_FALSE(down.referralTiles[1].change) << "both zero";
    EXPECT_EQ(down.engines.rows, (std::vector<TopList::Row>{{"Google", "160"}}));
    EXPECT_EQ(search(ready(s), {Data::Status::error, QStringLiteral("Google: permission denied"), std::nullopt}, AnalyticsRange::day).reason,
              QStringLiteral("Google: permission denied"));
    // When search is off, the given reason "x" isn't shown; a fixed text describes what would
    // appear here. Only an error passes its own reason on.
    EXPECT_TRUE(search(ready(s), {Data::Status::off, QStringLiteral("x"), std::nullopt}, AnalyticsRange::day)
                    .reason.startsWith(QLatin1String("Appearances, clicks, position and top searches")));
    EXPECT_EQ(search({Data::Status::off, std::nullopt, std::nullopt}, ready(g), AnalyticsRange::day).frame.show,
              Frame::Show::notConnected) << "the frame follows the site block";

    const SignupsSection signDay = signups(ready(site()), AnalyticsRange::day);
    EXPECT_EQ(signDay.tiles[0], (Tile{"Access requests", "5", ChangeLine{"\u25B2 1", true, "vs yesterday"}}));
    // The value is the size of the list, while the line below counts those who joined in the
    // range, so it reads "+3 joined" and "today" instead of a comparison.
    EXPECT_EQ(signDay.tiles[1], (Tile{"Update-email list", "120", ChangeLine{"+3 joined", true, "today"}}));
    EXPECT_EQ(signups(ready(site()), AnalyticsRange::week).tiles[1].change->versus, QStringLiteral("this week"));
    EXPECT_FALSE(signups(ready(site()), AnalyticsRange::all).tiles[1].change);
    Data::Site nobody = site();
    // Nobody joined this month, so the line is left out rather than reading "+0 joined". The
    // list's size is still shown.
    nobody.updateEmails.joined.month = 0;
    nobody.updateEmails.subscribed = 1234;
    const SignupsSection month = signups(ready(nobody), AnalyticsRange::month);
    EXPECT_FALSE(month.tiles[1].change);
    EXPECT_EQ(month.tiles[1].value, QStringLiteral("1,234"));
}

TEST(ShareLinks, OneLinkPerChannelOverHttps)
{
    const auto& links = shareLinks();
    ASSERT_EQ(links.size(), 10u);
    // A set drops duplicates, so ten entries for ten links prove that no two channels share a tag.
    // A shared tag would make their visits impossible to tell apart.
    QSet<QString> tags;
    for (const ShareLink& l : links)
        tags.insert(l.tag);
    EXPECT_EQ(tags.size(), 10);
    // The position is checked too, so a change in the order of the channels fails here.
    EXPECT_EQ(links[2].platform, QStringLiteral("Reddit"));
    EXPECT_EQ(shownLink(QStringLiteral("mivo.example"), QStringLiteral("x")), QStringLiteral("mivo.example/?ref=x"));
    EXPECT_EQ(fullLink(QStringLiteral("mivo.example"), QStringLiteral("x")), QStringLiteral("https://mivo.example/?ref=x"));
}
