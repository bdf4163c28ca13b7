/*
 * Formats times and labels, filters typed text and breaks chips into rows. The segment functions
 * take minutes since midnight and expect 0 to 1439 without checking it. flowSize() and
 * flowPlacement() both build on flowRows(), so a flow's size agrees with its positions only when
 * both get the same sizes, gaps and width.
 */
#include "window/FindTimeRules.h"

#include "base/DateFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace FindTimeRules {

// Minute 810 gives "13" with the 24-hour clock and "01" without; minute 0 gives "00" or "12".
QString hourText(int minuteOfDay, bool use24)
{
    int h = minuteOfDay / 60;
    if (!use24) {
        h %= 12;
        if (h == 0)
            h = 12;
    }
    return QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
}

QString minuteText(int minuteOfDay) { return QStringLiteral("%1").arg(minuteOfDay % 60, 2, 10, QLatin1Char('0')); }

QString meridiemText(int minuteOfDay) { return minuteOfDay < 720 ? QStringLiteral("AM") : QStringLiteral("PM"); }

int hourHighest(bool use24) { return use24 ? 23 : 12; }

// The sign keeps the hour within the day: 9 becomes 21, and 21 becomes 9.
int meridiemDelta(int minuteOfDay) { return minuteOfDay < 720 ? 12 : -12; }

namespace {
// Has no overflow check; filterSegment() passes at most two characters. A single character outside
// 0 to 9 makes the whole text no number.
std::optional<int> asciiInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
} // namespace

// With a highest of 23, "1a75" keeps "17" and commits 17, "75" is cut to "23", and "07" keeps its
// zero but commits 7.
Filtered filterSegment(const QString& text, int highest)
{
    QString kept;
    for (QChar c : text) {
        if (kept.size() == 2)
            break;
        // isNumber() also accepts numerals of other scripts. They stay in the text, but
        // asciiInteger() refuses them, so they are neither capped nor committed.
        if (c.isNumber())
            kept.append(c);
    }
    if (const std::optional<int> value = asciiInteger(kept); value && *value > highest)
        kept = QString::number(highest);
    // Parsed again after the cap, so that the committed value matches the text shown.
    return Filtered{kept, asciiInteger(kept)};
}

QString timeRange(const QDateTime& start, const QDateTime& end, bool use24)
{
    return DateFormat::timeOfDay(start, use24) + QStringLiteral(" \u2013 ") + DateFormat::timeOfDay(end, use24);
}

QString weekdayLine(const QDate& day, const QDate& today)
{
    if (day == today)
        return QStringLiteral("Today");
    // addDays() carries over month and year ends, so on 31 December the first of January is
    // "Tomorrow".
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return QLocale().toString(day, QStringLiteral("ddd"));
}

QString dayAndMonth(const QDate& day) { return QLocale().toString(day, QStringLiteral("d MMM")); }

QString confirmLabel(bool invite, const QDateTime& start, bool use24)
{
    const QString verb = invite ? QStringLiteral("Send invite") : QStringLiteral("Create meeting");
    return verb + QStringLiteral(" \u00B7 ") + DateFormat::weekdayAndTime(start, use24);
}

bool validEmail(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The pattern is meant for ASCII letters; case folding must not let other letters through.
    for (QChar c : address)
        if (c.unicode() > 0x7F)
            return false;
    return pattern.match(address).hasMatch();
}

// Much looser than validEmail(): "a.b@c" commits here although it is no valid address there.
bool commitsOnLeave(const QString& draft)
{
    QString t = draft;
    while (!t.isEmpty() && (t.front() == QLatin1Char(' ') || t.front() == QLatin1Char('\t')))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == QLatin1Char(' ') || t.back() == QLatin1Char('\t')))
        t.chop(1);
    return t.contains(QLatin1Char('@')) && t.contains(QLatin1Char('.'));
}

bool commitsWhileTyping(const QString& draft) { return draft.contains(QLatin1Char(',')) || draft.contains(QLatin1Char(';')); }

Notice notice(const QDateTime& start, const QDateTime& now, bool clashes)
{
    // A start exactly at `now` is not past yet.
    if (start < now)
        return Notice::past;
    return clashes ? Notice::clash : Notice::none;
}

std::vector<FlowRow> flowRows(const std::vector<QSizeF>& sizes, double spacing, double maxWidth)
{
    // Starts with one empty row, so back() is valid from the first item on; no items therefore
    // yield one empty row, not none.
    std::vector<FlowRow> rows(1);
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        const double w = sizes[i].width(), h = sizes[i].height();
        FlowRow& last = rows.back();
        // An exact fit stays: with a gap of 10 and a limit of 110, widths 40 and 60 share a row of
        // 110, and a following 30 opens the next.
        if (!last.indices.empty() && last.width + spacing + w > maxWidth) {
            rows.push_back(FlowRow{{i}, w, h});
            // push_back() may move the rows in memory and leave `last` dangling, so it must not be
            // used after this point.
            continue;
        }
        last.width = last.indices.empty() ? w : last.width + spacing + w;
        last.height = std::max(last.height, h);
        last.indices.push_back(i);
    }
    return rows;
}

QSizeF flowSize(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> lineSpacing,
                std::optional<double> proposedWidth)
{
    if (sizes.empty())
        return QSizeF(proposedWidth.value_or(0), 0);
    const auto rows = flowRows(sizes, spacing, proposedWidth.value_or(std::numeric_limits<double>::infinity()));
    double height = 0, widest = 0;
    for (const FlowRow& r : rows) {
        height += r.height;
        widest = std::max(widest, r.width);
    }
    // There is one gap fewer than rows, and flowRows() never returns zero rows, so the subtraction
    // cannot wrap around.
    height += lineSpacing.value_or(spacing) * static_cast<double>(rows.size() - 1);
    return QSizeF(proposedWidth.value_or(widest), height);
}

// Positions are stored under the item's own index, so they match `sizes` one to one. Each row
// starts below the tallest item of the row above: after a row 20 high with a gap of 6, the next
// top is 26.
std::vector<QPointF> flowPlacement(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> lineSpacing,
                                   double width)
{
    std::vector<QPointF> at(sizes.size());
    double top = 0;
    for (const FlowRow& r : flowRows(sizes, spacing, width)) {
        double left = 0;
        for (int i : r.indices) {
            at[i] = QPointF(left, top);
            left += sizes[i].width() + spacing;
        }
        top += r.height + lineSpacing.value_or(spacing);
    }
    return at;
}

} // namespace FindTimeRules
