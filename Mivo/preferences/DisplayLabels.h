#pragma once
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

// The process-wide 24-hour clock flag. The first reading loads the stored settings; afterwards the application
// model copies every settings change into it. Main thread only.
namespace Clock {
bool use24Hour();
void setUse24Hour(bool value);
} // namespace Clock

// The progress of a summary written in several parts.
struct SummaryProgress {
    int64_t part = 0;
    int64_t parts = 0;
    // "Writing the summary…", "Writing part 2 of 5…" or "Putting the parts together…".
    [[nodiscard]] QString label() const;
    bool operator==(const SummaryProgress&) const = default;
};

// The short labels shown for meetings and days everywhere. Every function reads "now" from the shared time
// source unless one is given; dates format in the user's locale and time zone.
namespace Labels {

// The middle dot between the parts of a line ("Today · 10:00", "3 prompts · 1 highlighted").
inline const QString separator = QStringLiteral(" \u00B7 ");

// "Google Meet", "Zoom", "Teams", "Video call", or "In person" without an address or host.
QString platform(const std::optional<QUrl>& joinAddress);
// A stored link text read as an address; empty or unreadable gives "In person".
QString platformOfLink(const QString& linkText);

// "Today", "Tomorrow", else the weekday ("Thursday").
QString calendarDay(const QDateTime& date, const QDateTime& now);
// "Today", "Tomorrow", else "EEE d MMM".
QString calendarMeetingDay(const QDateTime& start, const QDateTime& now);
// "" without a start; "HH:mm" or "h:mm a" by the 24-hour flag.
QString meetingTime(const std::optional<QDateTime>& start);
// Without a start: relativeCreated; else "Today", "Tomorrow", "Yesterday", else "EEE d MMM".
QString meetingDay(const std::optional<QDateTime>& start, const QDateTime& created, const QDateTime& now);
// "12m ago", "3h ago", "Yesterday" or "d MMM".
QString relativeCreated(const QDateTime& created, const QDateTime& now);
// A take's creation time; otherwise the start when present, else the creation time.
QDateTime recordedAt(bool isTake, const std::optional<QDateTime>& start, const QDateTime& created);
// "Today", "Yesterday", else "EEE d MMM".
QString recordedDay(const QDateTime& recorded, const QDateTime& now);
// Absent below 1 s (NaN counts as below); else durationLabel.
std::optional<QString> optionalDuration(double seconds);
// "42s", "45 min", "1h 30m", "2h".
QString duration(double seconds);

} // namespace Labels
