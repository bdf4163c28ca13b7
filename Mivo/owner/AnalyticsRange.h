#pragma once
// The period the whole owner dashboard shows and compares: today against yesterday, this week against last week,
// this month against last month, or all time with nothing to compare. Stored by its raw text under
// "analytics.range".
//
// Thread rule: plain values and pure functions; any thread.
#include "owner/OwnerAnalyticsData.h"

#include <QString>
#include <optional>
#include <vector>

enum class AnalyticsRange { day, week, month, all };

namespace AnalyticsRanges {

// The four in picker order.
[[nodiscard]] std::vector<AnalyticsRange> allCases();
// "day", "week", "month", "all".
[[nodiscard]] QString rawValue(AnalyticsRange range);
// Only the four raw texts, compared exactly.
[[nodiscard]] std::optional<AnalyticsRange> fromRaw(const QString& raw);
// "Today", "This week", "This month", "All time".
[[nodiscard]] QString title(AnalyticsRange range);
// What a change line compares with: "vs yesterday", "vs last week", "vs last month"; empty for all time.
[[nodiscard]] QString versus(AnalyticsRange range);

// The figure for the range and the one it is compared with (none for all time).
struct Pair {
    double now = 0;
    std::optional<double> before;
    bool operator==(const Pair&) const = default;
};
[[nodiscard]] Pair pick(AnalyticsRange range, const OwnerAnalyticsData::Period& period);

// The list of a ranged set for the range: today, week, month or all.
template <typename T>
[[nodiscard]] const T& pick(AnalyticsRange range, const OwnerAnalyticsData::Ranged<T>& ranged)
{
    switch (range) {
    case AnalyticsRange::day: return ranged.today;
    case AnalyticsRange::week: return ranged.week;
    case AnalyticsRange::month: return ranged.month;
    case AnalyticsRange::all: break;
    }
    return ranged.all;
}

} // namespace AnalyticsRanges
