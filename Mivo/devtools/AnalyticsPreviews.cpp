#include "devtools/AnalyticsPreviews.h"

#include "base/AppVariant.h"
#include "base/TimeSource.h"
#include "services/MeetingActivity.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "owner/AnalyticsFormat.h"
#include "owner/AnalyticsRange.h"
#include "owner/DashboardSections.h"
#include "owner/OwnerAnalytics.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"

#include <QSet>
#include <QTimeZone>
#include <algorithm>

namespace PreviewRenderer {

namespace {

using Data = OwnerAnalyticsData;

Data::Period period(double today, double yesterday, double week, double lastWeek, double month, double lastMonth, double all)
{
    return {today, yesterday, week, lastWeek, month, lastMonth, all};
}

// Every ranged list from one list: today the first two of three or more, the week the first four of five or more,
// the month and all time the whole list.
template <typename T>
Data::Ranged<std::vector<T>> ranged(const std::vector<T>& list)
{
    auto first = [&list](size_t n, size_t from) {
        return list.size() >= from ? std::vector<T>(list.begin(), list.begin() + long(n)) : list;
    };
    return {first(2, 3), first(4, 5), list, list};
}

std::vector<Data::Top> tops(std::initializer_list<std::pair<const char*, double>> entries)
{
    std::vector<Data::Top> out;
    for (const auto& [name, count] : entries)
        out.push_back({QString::fromUtf8(name), count});
    return out;
}

QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString momentText(const QDateTime& at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

OwnerAnalyticsData analyticsFixture(bool connected)
{
    const QDateTime now = TimeSource::shared().now();
    const QDate today = now.toUTC().date();
    const double connectedCounts[30] = {0, 1, 0, 2, 1, 3, 2, 4, 3, 2, 5, 4, 6, 5, 9, 14, 11, 18, 22, 17,
                                        25, 21, 30, 26, 34, 29, 38, 41, 36, 12};
    std::vector<Data::Site::Day> days;
    for (int i = 0; i < 30; ++i)
        days.push_back({dayText(today.addDays(i - 29)), connected ? connectedCounts[i] : (i >= 28 ? 1.0 : 0.0)});

    Data d;
    Data::Site site;
    site.days = days;
    if (connected) {
        site.downloads = period(12, 36, 214, 120, 440, 96, 452);
        site.countries = ranged(tops({{"IN", 160}, {"US", 140}, {"GB", 52}, {"DE", 31}, {"??", 5}}));
        site.versions = ranged(tops({{"1.0", 452}}));
        site.accessRequests = period(2, 1, 9, 4, 31, 12, 43);
        site.updateEmails = {48, period(1, 2, 12, 7, 30, 11, 48)};
        site.referrals = Data::Referrals{period(21, 30, 190, 60, 410, 90, 500), period(4, 2, 22, 6, 41, 3, 44),
                                         ranged(tops({{"Google", 160}, {"ChatGPT", 18}, {"Bing", 14}, {"Perplexity", 3},
                                                      {"DuckDuckGo", 2}}))};
        struct O { const char* name; const char* category; Data::Period p; };
        const O origins[] = {
            {"Direct", "Direct", period(40, 52, 310, 120, 690, 160, 820)},
            {"Google", "Search", period(18, 26, 160, 50, 350, 80, 430)},
            {"Reddit", "Communities", period(9, 14, 120, 10, 210, 0, 210)},
            {"X", "Social", period(7, 5, 64, 22, 140, 30, 170)},
            {"Product Hunt", "Communities", period(0, 0, 41, 0, 310, 0, 310)},
            {"Threads", "Social", period(5, 4, 30, 12, 52, 8, 60)},
            {"ChatGPT", "AI assistants", period(3, 1, 18, 5, 33, 2, 35)},
            {"YouTube", "Social", period(2, 3, 15, 0, 15, 0, 15)},
            {"Bing", "Search", period(1, 2, 14, 6, 26, 5, 31)},
            {"lwn.net", "Websites & articles", period(0, 6, 12, 0, 12, 0, 12)},
            {"Hacker News", "Communities", period(0, 0, 9, 0, 88, 0, 88)},
            {"LinkedIn", "Social", period(1, 0, 6, 3, 11, 2, 13)},
            {"Gmail", "Email & chat", period(0, 1, 4, 2, 9, 1, 10)},
        };
        std::vector<Data::Origin> list;
        for (const O& o : origins)
            list.push_back({QString::fromUtf8(o.name), QString::fromUtf8(o.category), o.p});
        site.origins = list;
        site.categories = std::vector<Data::OriginGroup>{
            {QStringLiteral("Search"), period(19, 28, 174, 56, 376, 85, 461)},
            {QStringLiteral("AI assistants"), period(3, 1, 18, 5, 33, 2, 35)},
            {QStringLiteral("Social"), period(15, 12, 115, 37, 218, 40, 258)},
            {QStringLiteral("Communities"), period(9, 14, 170, 10, 608, 0, 608)},
            {QStringLiteral("Websites & articles"), period(0, 6, 12, 0, 12, 0, 12)},
            {QStringLiteral("Email & chat"), period(0, 1, 4, 2, 9, 1, 10)},
            {QStringLiteral("Direct"), period(40, 52, 310, 120, 690, 160, 820)},
        };
    } else {
        site.downloads = period(1, 1, 2, 0, 2, 0, 2);
        site.countries = ranged(tops({{"IN", 2}}));
        site.versions = ranged(tops({{"1.0", 2}}));
        site.accessRequests = period(0, 0, 0, 0, 0, 0, 9);
        site.updateEmails = {5, period(0, 0, 0, 0, 0, 0, 5)};
        site.referrals = Data::Referrals{period(1, 0, 1, 0, 1, 0, 1), Data::Period{}, ranged(tops({{"Google", 1}}))};
        site.origins = std::vector<Data::Origin>{{QStringLiteral("Direct"), QStringLiteral("Direct"), period(1, 0, 1, 0, 1, 0, 1)}};
        site.categories = std::vector<Data::OriginGroup>{{QStringLiteral("Search"), Data::Period{}},
                                                         {QStringLiteral("Direct"), period(1, 0, 1, 0, 1, 0, 1)}};
    }
    d.site = {Data::Status::ready, std::nullopt, site};

    Data::Visitors visitors;
    if (connected) {
        visitors.visits = period(184, 240, 1310, 420, 2840, 610, 3450);
        visitors.pageviews = period(402, 515, 2980, 990, 6120, 1400, 7520);
        visitors.sources = ranged(tops({{"Direct", 520}, {"producthunt.com", 310}, {"google.com", 190}, {"x.com", 120},
                                        {"news.ycombinator.com", 88}}));
        visitors.pages = ranged(tops({{"/", 1900}, {"/guides/notch-teleprompter", 240}, {"/press", 96}, {"/privacy", 61},
                                      {"/terms", 40}}));
        visitors.countries = ranged(tops({{"India", 400}, {"United States", 380}}));
    } else {
        visitors.visits = period(1, 0, 1, 0, 1, 0, 1);
        visitors.pageviews = period(3, 0, 3, 0, 3, 0, 3);
        visitors.sources = ranged(tops({{"Direct", 1}}));
        visitors.pages = ranged(tops({{"/", 2}, {"/press", 1}}));
        visitors.countries = ranged(tops({{"IN", 1}}));
    }
    visitors.since = QStringLiteral("2026-10-14");
    d.visitors = {Data::Status::ready, std::nullopt, visitors};

    if (!connected) {
        d.sales = {Data::Status::off, QStringLiteral("Sales figures switch on once the store sends its orders to the site."),
                   std::nullopt};
        d.search = {Data::Status::off,
                    QStringLiteral("Add a Google service account to connect (see LAUNCH.md, Analytics setup)."), std::nullopt};
        return d;
    }
    Data::Sales sales;
    sales.orders = period(4, 9, 31, 0, 31, 0, 31);
    sales.revenue = {{QStringLiteral("USD"), period(11600, 26100, 89900, 0, 89900, 0, 89900)}};
    sales.refunds = period(0, 1, 1, 0, 1, 0, 1);
    d.sales = {Data::Status::ready, std::nullopt, sales};

    Data::Search search;
    search.through = days[27].day;
    search.clicks = period(6, 4, 31, 9, 52, 11, 63);
    search.impressions = period(310, 280, 1840, 760, 3300, 1100, 4400);
    search.position = period(17.2, 18.4, 18.6, 24.2, 20.1, 27.5, 22.0);
    search.queries = ranged(std::vector<Data::Search::Query>{{QStringLiteral("notch teleprompter mac"), 9, 220, 6.1},
                                                              {QStringLiteral("mivo app"), 7, 40, 1.2},
                                                              {QStringLiteral("record google meet on mac"), 3, 410, 14.8}});
    search.pages = ranged(tops({{"/", 620}, {"/guides/record-google-meet-on-mac", 410}}));
    d.search = {Data::Status::ready, std::nullopt, search};

    Data::Crashes crashes;
    crashes.crashes = period(4, 0, 6, 2, 6, 0, 6);
    crashes.freezes = period(1, 1, 3, 0, 3, 0, 3);
    crashes.groups = {
        {QStringLiteral("aaaabbbbccccdddd"), QStringLiteral("crash"), QStringLiteral("AppModel::finishRecording()"), 4, 2,
         momentText(now.addSecs(-86400)), momentText(now.addSecs(-7200)), {QStringLiteral("1.0 (17)")},
         {QStringLiteral("ThinkPad X1 Carbon Gen 9")}, {QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
         QStringLiteral("Crash\nMivo 1.0 (17) \u00B7 Debian GNU/Linux 12 (bookworm) \u00B7 ThinkPad X1 Carbon Gen 9, 8 GB\n"
                        "SIGSEGV\n\nMivo  AppModel::finishRecording() + 120\nMivo  AppModel::stop() + 8")},
        {QStringLiteral("1111222233334444"), QStringLiteral("freeze"), QStringLiteral("SearchIndex::build()"), 3, 3,
         momentText(now.addSecs(-432000)), momentText(now.addSecs(-93600)),
         {QStringLiteral("1.0 (17)"), QStringLiteral("1.0 (16)")},
         {QStringLiteral("Framework Laptop 13"), QStringLiteral("XPS 13 9310")}, {QStringLiteral("Ubuntu 24.04 LTS")},
         QStringLiteral("Freeze\nMivo 1.0 (17) \u00B7 Ubuntu 24.04 LTS \u00B7 Framework Laptop 13, 16 GB\nStuck for 7 s\n\n"
                        "Mivo  SearchIndex::build() + 40")},
    };
    d.crashes = Data::Source<Data::Crashes>{Data::Status::ready, std::nullopt, crashes};
    return d;
}

std::vector<Render> analyticsRenders()
{
    std::vector<Render> list;
    const QUrl shell(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/MainShell.qml"));
    const QUrl alone(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewAnalytics.qml"));
    const QDateTime now = TimeSource::shared().now();
    auto onShell = [&](const QString& name, const std::shared_ptr<Fixture>& fixture, double height, ColorScheme scheme) {
        auto* toast = new ToastState(fixture->model.get());
        toast->setStatusLine(fixture->model->statusLine());
        list.push_back({name, shell,
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture->windowModel)},
                         {QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)},
                         {QStringLiteral("section"), QStringLiteral("analytics")},
                         {QStringLiteral("width"), 1060},
                         {QStringLiteral("height"), height}},
                        QSizeF(1060, height), scheme, fixture});
    };
    auto a = populated(true);
    OwnerAnalytics& stats = *a->model->ownerAnalytics();
    stats.setData(analyticsFixture(true));
    stats.setUpdatedAt(now.addSecs(-60));
    stats.setState({OwnerAnalytics::Kind::ready, {}});
    onShell(QStringLiteral("analytics"), a, 4500, ColorScheme::Light);
    onShell(QStringLiteral("analytics-dark"), a, 4500, ColorScheme::Dark);
    for (const char* range : {"month", "all"}) {
        list.push_back({QStringLiteral("analytics-") + QLatin1String(range), alone,
                        {{QStringLiteral("analytics"), QVariant::fromValue<QObject*>(&stats)},
                         {QStringLiteral("previewRange"), QLatin1String(range)}},
                        QSizeF(860, 4100), ColorScheme::Light, a});
    }
    auto off = populated(true);
    off->model->ownerAnalytics()->setData(analyticsFixture(false));
    off->model->ownerAnalytics()->setUpdatedAt(now);
    off->model->ownerAnalytics()->setState({OwnerAnalytics::Kind::ready, {}});
    onShell(QStringLiteral("analytics-not-connected"), off, 2400, ColorScheme::Light);
    auto locked = populated(true);
    locked->model->ownerAnalytics()->setState({OwnerAnalytics::Kind::noPassword, {}});
    onShell(QStringLiteral("analytics-no-password"), locked, 420, ColorScheme::Light);
    return list;
}

// ---------------------------------------------------------------------------------------------------------------
// Checks

namespace {

// W: today 3, yesterday 5, week 20, lastWeek 10, month 51, lastMonth 40, all 64. T: nothing today, "IN" 4 this week,
// "IN" 9 this month, "IN" 40 and "??" 2 in all.
QByteArray statisticsAnswer()
{
    const QByteArray w = R"("today":3,"yesterday":5,"week":20,"lastWeek":10,"month":51,"lastMonth":40,"all":64)";
    const QByteArray t = R"({"today":[],"week":[{"name":"IN","count":4}],"month":[{"name":"IN","count":9}],"all":[{"name":"IN","count":40},{"name":"??","count":2}]})";
    return QByteArray(R"({"generatedAt":"2026-10-15T18:00:00Z","site":{"status":"ready","data":{)") +
           R"("downloads":{)" + w + R"(},"days":[{"day":"2026-10-14","count":3}],"countries":)" + t +
           R"(,"versions":)" + t + R"(,"accessRequests":{)" + w + R"(},"updateEmails":{)" + w +
           R"(,"subscribed":5},"referrals":{"search":{)" + w + R"(},"ai":{)" + w + R"(},"engines":)" + t +
           R"(},"origins":[{"name":"Reddit","category":"Communities","period":{)" + w +
           R"(}}],"categories":[{"name":"Communities","period":{)" + w + R"(}}]}},)" +
           R"("visitors":{"status":"off","message":"Add a Cloudflare analytics token to connect."},)" +
           R"("sales":{"status":"ready","data":{"orders":{)" + w + R"(},"revenue":[{)" + w +
           R"(,"currency":"USD"}],"refunds":{)" + w + R"(}}},)" +
           R"("search":{"status":"error","message":"Google: permission denied"}})";
}

QString textOf(const std::optional<AnalyticsFormat::Change>& c) { return c ? c->text : QStringLiteral("(none)"); }

void runAnalyticsChecks()
{
    namespace F = AnalyticsFormat;
    namespace R = AnalyticsRanges;
    // A model made as this build makes its own: its statistics client and its sidebar.
    const auto running = PreviewRenderer::base(AppModel::standardOptions().ownerBuild);
    const OwnerAnalytics* client = running->model->ownerAnalytics();
    MIVO_CHECK(client && client->isEnabled() == AppVariant::isOwner(), QStringLiteral("Only Mivo Owner fetches analytics"));
    const std::vector<AppSection> sections = running->model->visibleSections();
    MIVO_CHECK((std::find(sections.begin(), sections.end(), AppSection::Analytics) != sections.end()) == AppVariant::isOwner(),
               QStringLiteral("Only Mivo Owner's sidebar shows Analytics"));
    {
        auto fixture = base();
        const QUrl endpoint = fixture->model->ownerAnalytics()->endpoint();
        MIVO_CHECK(endpoint.scheme() == QLatin1String("https") && endpoint.path() == QLatin1String("/api/analytics") &&
                       !endpoint.host().isEmpty(),
                   QStringLiteral("Analytics come from the site"));
    }
    std::optional<Data> answer;
    try {
        answer = Data::decode(statisticsAnswer());
    } catch (const Data::Unreadable&) {
    }
    MIVO_CHECK(answer.has_value(), QStringLiteral("The site's analytics answer must decode"));
    const Data& a = *answer;
    MIVO_CHECK(a.site.data && a.site.data->downloads.month == 51 && a.site.data->downloads.all == 64,
               QStringLiteral("Download windows decode"));
    const Data::Site& site = *a.site.data;
    MIVO_CHECK(site.updateEmails.subscribed == 5 && site.updateEmails.joined.week == 20,
               QStringLiteral("The update-email list decodes its size beside the windows"));
    MIVO_CHECK(site.countries.all.size() == 2 && site.countries.today.empty(), QStringLiteral("Lists follow the filter"));
    MIVO_CHECK(site.origins && !site.origins->empty() && site.origins->front().name == QLatin1String("Reddit") &&
                   site.origins->front().period.month == 51 && site.categories && !site.categories->empty() &&
                   site.categories->front().name == QLatin1String("Communities"),
               QStringLiteral("Sources and their groups decode"));
    MIVO_CHECK(site.referrals && site.referrals->ai.week == 20 && site.referrals->engines.all.size() == 2,
               QStringLiteral("Search and AI visits decode"));
    MIVO_CHECK(a.sales.data && !a.sales.data->revenue.empty() && a.sales.data->revenue.front().currency == QLatin1String("USD") &&
                   a.sales.data->revenue.front().amount.lastMonth == 40,
               QStringLiteral("Revenue decodes its currency beside the windows"));
    MIVO_CHECK(a.visitors.status == Data::Status::off && !a.visitors.data && a.visitors.message,
               QStringLiteral("A source without its key decodes as not connected, with its message"));
    MIVO_CHECK(a.search.status == Data::Status::error, QStringLiteral("A failing source decodes as an error, not as zeros"));

    const Data::Period p{3, 5, 20, 10, 51, 40, 64};
    MIVO_CHECK(R::pick(AnalyticsRange::day, p) == (R::Pair{3, 5}) && R::pick(AnalyticsRange::week, p) == (R::Pair{20, 10}) &&
                   R::pick(AnalyticsRange::month, p) == (R::Pair{51, 40}) &&
                   R::pick(AnalyticsRange::all, p) == (R::Pair{64, std::nullopt}),
               QStringLiteral("Each filter compares with the period before; all time with nothing"));
    QStringList titles;
    for (AnalyticsRange r : R::allCases())
        titles << R::title(r);
    MIVO_CHECK(titles == (QStringList{QStringLiteral("Today"), QStringLiteral("This week"), QStringLiteral("This month"),
                                      QStringLiteral("All time")}),
               QStringLiteral("The filter reads Today, This week, This month, All time"));
    MIVO_CHECK(textOf(F::moneyChange(89900, 0, QStringLiteral("USD"))) == QStringLiteral("\u25B2 $899") &&
                   textOf(F::moneyChange(11600, 26100, QStringLiteral("USD"))) == QStringLiteral("\u25BC 56%"),
               QStringLiteral("Revenue changes read as money when the month before had little"));
    {
        const auto& links = Dashboard::shareLinks();
        QSet<QString> tags;
        for (const auto& link : links)
            tags.insert(link.tag);
        auto fixture = base();
        const QString full = Dashboard::fullLink(fixture->model->ownerAnalytics()->host(), QStringLiteral("x"));
        MIVO_CHECK(links.size() >= 8 && size_t(tags.size()) == links.size() && full.startsWith(QLatin1String("https://")) &&
                       full.endsWith(QLatin1String("/?ref=x")),
                   QStringLiteral("Links to share: one per platform, full https links"));
    }
    MIVO_CHECK(F::share(42, 100) == QLatin1String("42%") && F::share(1, 400) == QLatin1String("<1%") &&
                   F::share(0, 10) == QLatin1String("0%"),
               QStringLiteral("Shares read 42%, <1%, 0%"));
    MIVO_CHECK(F::average(1.43) == QLatin1String("1.4") && F::average(2) == QLatin1String("2") &&
                   F::average(14.6) == QLatin1String("15"),
               QStringLiteral("Daily averages read 1.4, 2, 15"));
    MIVO_CHECK(!F::change(0, 0, false), QStringLiteral("Nothing to compare shows no change"));
    {
        const auto c = F::change(3, 1, false);
        MIVO_CHECK(c && c->text == QStringLiteral("\u25B2 2") && c->good == true,
                   QStringLiteral("Small numbers show the difference, not a percentage"));
    }
    MIVO_CHECK(textOf(F::change(12, 10, false)) == QStringLiteral("\u25B2 20%") &&
                   textOf(F::change(5, 10, false)) == QStringLiteral("\u25BC 50%"),
               QStringLiteral("Larger numbers show a percentage"));
    {
        const auto up = F::positionChange(8.3, 10.1);
        const auto down = F::positionChange(12, 10);
        MIVO_CHECK(up && up->text == QStringLiteral("\u25B2 1.8 places") && up->good == true && down && down->good == false &&
                       !F::positionChange(0, 10),
                   QStringLiteral("A lower Google position reads as moving up the results"));
    }
    MIVO_CHECK(F::money(11700, QStringLiteral("USD")) == QLatin1String("$117") &&
                   F::money(2950, QStringLiteral("USD")) == QLatin1String("$29.50"),
               QStringLiteral("Money reads from cents"));
    MIVO_CHECK(F::country(QStringLiteral("IN")) == QLatin1String("India") &&
                   F::country(QStringLiteral("??")) == QLatin1String("Unknown") &&
                   F::country(QStringLiteral("India")) == QLatin1String("India"),
               QStringLiteral("Countries read as names"));
    // The day in English: the check states the rule for an English locale, whatever the user's.
    const QLocale user;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString day = F::shortDay(QStringLiteral("2026-10-12"));
    QLocale::setDefault(user);
    MIVO_CHECK(day == QLatin1String("12 Oct"), QStringLiteral("Google's day reads as 12 Oct"));
}

} // namespace

void registerAnalyticsChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({105, QStringLiteral("owner statistics"), &runAnalyticsChecks});
}

} // namespace PreviewRenderer
