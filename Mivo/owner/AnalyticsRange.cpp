/*
 * Maps the dashboard's period choice to its stored text, its headings and the figures that belong
 * to it. The text functions and pick() all use the same shape: the three dated ranges return from
 * the switch, and all time breaks out to the final return, which also catches a value outside the
 * enum.
 */
#include "owner/AnalyticsRange.h"

namespace AnalyticsRanges {

std::vector<AnalyticsRange> allCases() { return {AnalyticsRange::day, AnalyticsRange::week, AnalyticsRange::month, AnalyticsRange::all}; }

QString rawValue(AnalyticsRange range)
{
    switch (range) {
    case AnalyticsRange::day: return QStringLiteral("day");
    case AnalyticsRange::week: return QStringLiteral("week");
    case AnalyticsRange::month: return QStringLiteral("month");
    case AnalyticsRange::all: break;
    }
    return QStringLiteral("all");
}

std::optional<AnalyticsRange> fromRaw(const QString& raw)
{
    // Searches by way of rawValue(), so reading and writing share one set of texts. A range added
    // to the enum must also be listed in allCases(), or its text is not found here.
    for (AnalyticsRange r : allCases())
        if (raw == rawValue(r))
            return r;
    return std::nullopt;
}

QString title(AnalyticsRange range)
{
    switch (range) {
    case AnalyticsRange::day: return QStringLiteral("Today");
    case AnalyticsRange::week: return QStringLiteral("This week");
    case AnalyticsRange::month: return QStringLiteral("This month");
    case AnalyticsRange::all: break;
    }
    return QStringLiteral("All time");
}

QString versus(AnalyticsRange range)
{
    switch (range) {
    case AnalyticsRange::day: return QStringLiteral("vs yesterday");
    case AnalyticsRange::week: return QStringLiteral("vs last week");
    case AnalyticsRange::month: return QStringLiteral("vs last month");
    case AnalyticsRange::all: break;
    }
    return {};
}

Pair pick(AnalyticsRange range, const OwnerAnalyticsData::Period& p)
{
    switch (range) {
    case AnalyticsRange::day: return {p.today, p.yesterday};
    case AnalyticsRange::week: return {p.week, p.lastWeek};
    case AnalyticsRange::month: return {p.month, p.lastMonth};
    case AnalyticsRange::all: break;
    }
    // All time has no earlier period, so the empty second value tells callers to show no change.
    return {p.all, std::nullopt};
}

} // namespace AnalyticsRanges
