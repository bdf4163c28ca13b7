#pragma once
#include <QDateTime>
#include <QString>

// The one date formatter of the application: Unicode date-format patterns ("EEE d MMM", "h:mm a", ...)
// through ICU, in the user's current locale and time zone unless a locale is named (the zone read again every few
// seconds). Main thread or any thread: each thread keeps its own formatters.
namespace DateFormat {

QString format(const QDateTime& moment, const QString& pattern);
QString format(const QDateTime& moment, const QString& pattern, const char* localeId);
// The locale's preferred pattern for a skeleton (for example "j" gives "h a" or "HH").
QString bestPattern(const QString& skeleton);

// A time of day as every view shows it: "HH:mm" with the 24-hour clock, else "h:mm a" (the day period as the
// locale writes it, "7:20 AM" in American English, "7:20 am" in British English).
QString timeOfDay(const QDateTime& moment, bool use24Hour);
// The same after the short weekday name ("Tue 14:30", "Tue 2:30 PM").
QString weekdayAndTime(const QDateTime& moment, bool use24Hour);

// The locale's long date style with its short time style ("15 December 2026 at 18:22").
QString longDateShortTime(const QDateTime& moment);

// The locale used for formatting; tests pin it ("en_GB", "en_US", ...). Empty means the process default.
void setLocaleForTesting(const char* localeId);

} // namespace DateFormat
