#pragma once
// What each section of the owner dashboard shows, worked out from one block of the statistics reply and the chosen
// range: the section frame (title, symbol, hue, the state card of a block that cannot be shown, the note), the
// number tiles with their change lines, the day bars, the top lists, the crash groups, the origins' share bar and
// rows, and the share links. The views draw these values and decide nothing; every rule is here.
//
// Texts from the server (messages, search terms, page paths, origin and version names, crash reports) are passed
// on unchanged; the views show them as plain text.
//
// Thread rule: pure functions of their arguments and the user's locale (AnalyticsFormat); main thread.
#include "owner/AnalyticsFormat.h"
#include "owner/AnalyticsRange.h"
#include "owner/OwnerAnalyticsData.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace Dashboard {

using Data = OwnerAnalyticsData;

// A tile's change line: the change text, whether it is good (none: neutral) and what it compares with.
struct ChangeLine {
    QString text;
    std::optional<bool> good;
    QString versus;
    bool operator==(const ChangeLine&) const = default;
};

struct Tile {
    QString label;
    QString value;
    std::optional<ChangeLine> change;
    bool operator==(const Tile&) const = default;
};

// The frame of every section. `show` is content only for a ready block with its data; an error shows
// "Couldn't load" with the server's message, anything else "Not connected yet".
struct Frame {
    enum class Show { content, notConnected, failed };
    QString title;
    QString icon;
    Theme::Hue hue = Theme::Slate;
    Show show = Show::notConnected;
    QString message;
    std::optional<QString> note;
    bool operator==(const Frame&) const = default;
};

template <typename T>
[[nodiscard]] Frame frame(QString title, QString icon, Theme::Hue hue, const Data::Source<T>& source,
                          std::optional<QString> note = std::nullopt)
{
    Frame f{std::move(title), std::move(icon), hue, Frame::Show::notConnected, source.message.value_or(QString()),
            std::move(note)};
    if (source.status == Data::Status::ready && source.data)
        f.show = Frame::Show::content;
    else if (source.status == Data::Status::error)
        f.show = Frame::Show::failed;
    return f;
}

// A ranked list as shown: its first five rows, counts rounded and grouped.
struct TopList {
    struct Row {
        QString name;
        QString count;
        bool operator==(const Row&) const = default;
    };
    QString title;
    std::vector<Row> rows;
    bool operator==(const TopList&) const = default;
};
[[nodiscard]] TopList topList(QString title, const std::vector<std::pair<QString, double>>& rows);

// The bars the downloads section draws: one per day, or one per week over long stretches of the all-time range.
struct Bars {
    struct Item {
        QString label;
        double count = 0;
        bool operator==(const Item&) const = default;
    };
    QString title;
    std::vector<Item> items;
    bool operator==(const Bars&) const = default;
};
[[nodiscard]] Bars bars(const std::vector<Data::Site::Day>& days, AnalyticsRange range);

// The drawing of those bars in a row 64 points high.
struct DayBars {
    struct Bar {
        QString label;
        double height = 0;   // points, at least 3
        bool latest = false; // the rightmost bar, in full colour
        QString tooltip;     // "3 Mar: 1,204"
        bool operator==(const Bar&) const = default;
    };
    QString title;
    std::vector<Bar> bars;
    double gap = 6;
    double radius = 3;
    QString firstLabel;
    QString lastCaption; // "Today", or "This week" for weekly bars
    bool operator==(const DayBars&) const = default;
};
[[nodiscard]] DayBars dayBars(const std::vector<Data::Site::Day>& days, AnalyticsRange range);

struct DownloadsSection {
    Frame frame;
    std::vector<Tile> tiles;
    DayBars bars;
    TopList where;
    TopList version;
    bool operator==(const DownloadsSection&) const = default;
};
[[nodiscard]] DownloadsSection downloads(const Data::Source<Data::Site>& site, AnalyticsRange range);
// The days the all-time average divides by: from the first day with downloads to the latest, at least 1.
[[nodiscard]] int daysSinceFirstDownload(const std::vector<Data::Site::Day>& days);

struct SalesSection {
    Frame frame;
    std::vector<Tile> tiles;
    bool operator==(const SalesSection&) const = default;
};
[[nodiscard]] SalesSection sales(const Data::Source<Data::Sales>& sales, AnalyticsRange range);

struct CrashRow {
    QString signature;
    bool freeze = false;
    QString title;
    QString summary; // "Once · 1 person · 1.0 (17) · last 2 hr. ago"
    QString details; // machines " · " systems
    QString example;
    bool operator==(const CrashRow&) const = default;
};
struct CrashesSection {
    Frame frame;
    std::vector<Tile> tiles;
    std::vector<CrashRow> groups;
    bool operator==(const CrashesSection&) const = default;
};
// The placeholder block when the reply carries no crashes block.
[[nodiscard]] Data::Source<Data::Crashes> missingCrashes();
[[nodiscard]] CrashesSection crashes(const Data::Source<Data::Crashes>& crashes, AnalyticsRange range, const QDateTime& now);
[[nodiscard]] QString crashSummary(const Data::Crashes::Group& group, const QDateTime& now);
// What "Copy report" puts on the clipboard: the summary, an empty line, the example report.
[[nodiscard]] QString crashReport(const Data::Crashes::Group& group, const QDateTime& now);

// One line of the origins section: a coloured dot, a name, an optional detail, the change, the count and the share.
struct ShareRow {
    Theme::Hue dot = Theme::Slate;
    QString name;
    std::optional<QString> detail;
    std::optional<ChangeLine> change; // `versus` is the tooltip's comparison
    QString count;
    QString share;
    bool operator==(const ShareRow&) const = default;
};
struct OriginsSection {
    struct Part {
        QString name;
        double value = 0;
        Theme::Hue hue = Theme::Slate;
        bool operator==(const Part&) const = default;
    };
    Frame frame;
    bool empty = true; // no visits in the period: only the empty card
    std::vector<Part> bar;
    double total = 0;
    std::vector<ShareRow> kinds;
    std::vector<ShareRow> origins; // the shown ones
    std::optional<QString> toggle; // "Show all 11" / "Show fewer", only with 11 or more origins
    bool operator==(const OriginsSection&) const = default;
};
[[nodiscard]] OriginsSection origins(const Data::Source<Data::Site>& site, AnalyticsRange range, bool showAll);
// The hue of a kind of origin, by its exact name; slate for any other.
[[nodiscard]] Theme::Hue originHue(const QString& category);
// The widths of a share bar's segments in a bar `width` points wide with 2-point gaps: each
// max(value × (width − 2 × (n − 1)) ÷ total, 2).
[[nodiscard]] std::vector<double> shareBarWidths(const std::vector<double>& values, double total, double width);

struct VisitorsSection {
    Frame frame;
    std::vector<Tile> tiles;
    TopList pages;
    TopList countries;
    bool operator==(const VisitorsSection&) const = default;
};
[[nodiscard]] VisitorsSection visitors(const Data::Source<Data::Visitors>& visitors, AnalyticsRange range);

struct SearchSection {
    Frame frame; // follows the site block
    std::vector<Tile> referralTiles;
    bool searchShown = false; // the search engine's own tiles and queries
    std::vector<Tile> searchTiles;
    TopList queries;
    TopList engines;
    QString reason; // the search-engine card's text when its numbers are not shown
    bool operator==(const SearchSection&) const = default;
};
[[nodiscard]] SearchSection search(const Data::Source<Data::Site>& site, const Data::Source<Data::Search>& search,
                                   AnalyticsRange range);

struct SignupsSection {
    Frame frame;
    std::vector<Tile> tiles;
    bool operator==(const SignupsSection&) const = default;
};
[[nodiscard]] SignupsSection signups(const Data::Source<Data::Site>& site, AnalyticsRange range);

// The channels of the share links, in display order.
struct ShareLink {
    QString platform;
    QString tag;
};
[[nodiscard]] const std::vector<ShareLink>& shareLinks();
// "<host>/?ref=<tag>", as the section shows it.
[[nodiscard]] QString shownLink(const QString& host, const QString& tag);
// The same over HTTPS, as it is copied.
[[nodiscard]] QString fullLink(const QString& host, const QString& tag);

// The values above as the views read them.
[[nodiscard]] QVariantMap toVariant(const Frame& frame);
[[nodiscard]] QVariantMap toVariant(const Tile& tile);
[[nodiscard]] QVariantMap toVariant(const TopList& list);
[[nodiscard]] QVariantMap toVariant(const DayBars& bars);
[[nodiscard]] QVariantMap toVariant(const ShareRow& row);
[[nodiscard]] QVariantMap toVariant(const DownloadsSection& section);
[[nodiscard]] QVariantMap toVariant(const SalesSection& section);
[[nodiscard]] QVariantMap toVariant(const CrashesSection& section);
[[nodiscard]] QVariantMap toVariant(const OriginsSection& section);
[[nodiscard]] QVariantMap toVariant(const VisitorsSection& section);
[[nodiscard]] QVariantMap toVariant(const SearchSection& section);
[[nodiscard]] QVariantMap toVariant(const SignupsSection& section);

} // namespace Dashboard
