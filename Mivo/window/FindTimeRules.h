#pragma once
// The rules the find-a-time views follow, as plain functions: the time segments' texts and typing filter, the
// clock-dependent time formats, the confirm button's label, the invitee address check, the start-time notice and
// the row breaking of the chip flow. No state; every function reads only its arguments.
#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace FindTimeRules {

// The hour segment's text: 00–23 with the 24-hour clock, else 01–12 (0 shows as 12); always two digits.
QString hourText(int minuteOfDay, bool use24);
QString minuteText(int minuteOfDay);
// "AM" before noon, else "PM".
QString meridiemText(int minuteOfDay);
// The largest hour that may be typed: 23 or 12.
int hourHighest(bool use24);
// The hour the meridiem stepper moves by: +12 before noon, -12 from noon on.
int meridiemDelta(int minuteOfDay);

// What typing leaves in a segment: the numerals of `text` in order (at most two); a decimal number above
// `highest` becomes `highest`. `commit` is the value to hand to the model when the text reads as an ASCII
// integer, else none (an empty text, or numerals that are not ASCII digits).
struct Filtered {
    QString text;
    std::optional<int> commit;
    bool operator==(const Filtered&) const = default;
};
Filtered filterSegment(const QString& text, int highest);

// "9:00 AM – 9:30 AM" (an en dash between spaces).
QString timeRange(const QDateTime& start, const QDateTime& end, bool use24);
// "Today", "Tomorrow", else the short weekday name.
QString weekdayLine(const QDate& day, const QDate& today);
// "d MMM" in the current locale.
QString dayAndMonth(const QDate& day);
// "Send invite · Tue 14:30" when inviting, else "Create meeting · Tue 14:30" (12-hour: "Tue 2:30 PM").
QString confirmLabel(bool invite, const QDateTime& start, bool use24);

// Whether the whole address looks like an e-mail address (letters compared without regard to case).
bool validEmail(const QString& address);
// Whether leaving the field commits the draft: trimmed of spaces and tabs it holds "@" and ".".
bool commitsOnLeave(const QString& draft);
// Whether a changed draft commits at once: it holds "," or ";".
bool commitsWhileTyping(const QString& draft);

// The notice under the time: a past start wins over a clash.
enum class Notice { none, past, clash };
Notice notice(const QDateTime& start, const QDateTime& now, bool clashes);

// One row of the chip flow: the positions of its items, its extent and its tallest item.
struct FlowRow {
    std::vector<int> indices;
    double width = 0;
    double height = 0;
    bool operator==(const FlowRow&) const = default;
};
// Breaks items of the given sizes into rows no wider than `maxWidth`: an item opens a new row only when the row
// already holds one and it would not fit; an item wider than `maxWidth` stands alone on its row.
std::vector<FlowRow> flowRows(const std::vector<QSizeF>& sizes, double spacing, double maxWidth);
// The flow's size: the proposed width when given, else the widest row; the rows' heights plus the gaps.
QSizeF flowSize(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> lineSpacing,
                std::optional<double> proposedWidth);
// The top-left corner of every item, in item order, for a flow laid out in `width`.
std::vector<QPointF> flowPlacement(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> lineSpacing,
                                   double width);

} // namespace FindTimeRules
