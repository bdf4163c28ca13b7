#pragma once
// The texts every section of the owner dashboard writes for its numbers, so that tiles, bars and rows agree on
// thresholds, rounding, arrows and locale: shares of a total, averages, changes against the previous period,
// changes of a search position, money and its changes, country names, short days, counts and the crash groups'
// relative times.
//
// To round is to take the nearest whole number, halves away from zero; a number with one decimal is written as
// printf's "%.1f" (always a full stop); a grouped number uses the grouping separator of the user's locale
// (`locale()`: Qt's default locale, English for the POSIX "C" locale). Money is written in American English
// whatever the locale; country names are English; month abbreviations and relative times follow the locale.
//
// Thread rule: pure functions of their arguments and the default locale; main thread (QLocale::setDefault is not
// synchronised).
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace AnalyticsFormat {

inline constexpr const char16_t* up = u"\u25B2";
inline constexpr const char16_t* down = u"\u25BC";

// What a tile shows as its change ("▲ 20%", "Same") and whether that is good news (none: neutral).
struct Change {
    QString text;
    std::optional<bool> good;
    bool operator==(const Change&) const = default;
};

// The user's locale for grouping and the month and relative-time texts.
[[nodiscard]] QLocale locale();

// "0%" when either is not above 0, "<1%" below one percent, else the rounded percentage in plain digits and "%".
[[nodiscard]] QString share(double part, double total);
// Below 10: one decimal unless the value rounds to a whole number; from 10 on: the rounded value, grouped.
[[nodiscard]] QString average(double value);
// None when both are 0; "Same" when equal; else an arrow and the difference (previous below 10: the absolute
// difference, one decimal unless whole) or the rounded percentage of the previous value.
[[nodiscard]] std::optional<Change> change(double now, double before, bool lowerIsBetter);
// A search position (smaller is better): none unless both are above 0; "Same" when the difference rounds to 0.0;
// else "▲ 1.8 places" (moved up the results, good) or "▼ 2.0 places".
[[nodiscard]] std::optional<Change> positionChange(double now, double before);
// An amount in hundredths of the currency's unit, in American English: "$117", "$29.50".
[[nodiscard]] QString money(double amount, const QString& currency);
// Like `change` for money: below 1000 minor units before, the difference as money; else a percentage.
[[nodiscard]] std::optional<Change> moneyChange(double now, double before, const QString& currency);
// A two-letter region code as its English name ("IN", "in": "India"; the code in capitals when there is no name);
// "??" and shorter texts "Unknown"; longer texts unchanged.
[[nodiscard]] QString country(const QString& code);
// A "yyyy-MM-dd" UTC day as "d MMM" in the user's language ("12 Oct"); any other text unchanged.
[[nodiscard]] QString shortDay(const QString& day);

// A count: rounded and grouped ("1,234").
[[nodiscard]] QString count(double value);
// printf's "%.1f".
[[nodiscard]] QString oneDecimal(double value);
// The rounded value as a 64-bit integer; values past its range are held at its ends, and NaN reads 0.
[[nodiscard]] qint64 rounded(double value);
// A "yyyy-MM-dd HH:mm:ss" UTC moment; none when the text does not read so.
[[nodiscard]] std::optional<QDateTime> moment(const QString& text);
// How long before (or after) `now` a moment was, in the largest whole unit, abbreviated, in the user's language:
// "2 hr. ago", "in 3 min.".
[[nodiscard]] QString relative(const QDateTime& moment, const QDateTime& now);

} // namespace AnalyticsFormat
