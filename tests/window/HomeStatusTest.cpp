/*
 * Checks the texts that HomeStatus makes from a moment and some calendar meetings: the greeting,
 * the line about the next meeting, the day names and the tray countdown. Every case passes its own
 * "now", taken from one fixed moment, so no result depends on the clock of the machine. Meetings
 * are built as offsets in seconds from that moment, and the fixture sets the locale before each
 * test because the expected texts contain English day and month names.
 */
#include "base/DateFormat.h"
#include "window/HomeStatus.h"

#include <gtest/gtest.h>

namespace {
// A Tuesday at 14:00; the weekdays and clock times expected below all follow from it.
const QDateTime base(QDate(2026, 3, 10), QTime(14, 0));

// Offsets are in seconds and negative ones lie before `base`. The title doubles as the id, so
// meetings listed together need different titles to stay distinct.
CalendarMeeting event(const QString& title, qint64 from, qint64 to)
{
    CalendarMeeting m;
    m.id = title;
    m.title = title;
    m.start = base.addSecs(from);
    m.end = base.addSecs(to);
    return m;
}

class HomeStatusTest : public ::testing::Test {
protected:
    void SetUp() override { DateFormat::setLocaleForTesting("en_GB"); }
    void TearDown() override { DateFormat::setLocaleForTesting(""); }
};
} // namespace

TEST_F(HomeStatusTest, GreetingFollowsTheHourAndTakesTheFirstWordOfTheName)
{
    // The rows stand on both sides of the changes at 5:00, 12:00 and 17:00; midnight to 4:59 gets
    // the plain "Hello".
    const struct { int h, m; const char* phrase; } rows[] = {
        {4, 59, "Hello"}, {5, 0, "Good morning"}, {11, 59, "Good morning"}, {12, 0, "Good afternoon"},
        {16, 59, "Good afternoon"}, {17, 0, "Good evening"}, {23, 59, "Good evening"}, {0, 0, "Hello"}};
    for (const auto& r : rows)
        EXPECT_EQ(HomeStatus::greeting(QDateTime(base.date(), QTime(r.h, r.m)), std::nullopt), QLatin1String(r.phrase)) << r.h;
    EXPECT_EQ(HomeStatus::greeting(base, QStringLiteral("  Ana   Lopez")), QStringLiteral("Good afternoon, Ana"));
    // A name of spaces only counts as no name, so no comma is left behind.
    EXPECT_EQ(HomeStatus::greeting(base, QStringLiteral("   ")), QStringLiteral("Good afternoon"));
}

TEST_F(HomeStatusTest, NextMeetingLineCountsMinutesUpAndTheRestOfToday)
{
    const CalendarMeeting a = event(QStringLiteral("Design"), 2400, 4200);
    // The list includes Design itself, yet the count is 2: only the meetings after it are "more".
    const std::vector<CalendarMeeting> today{a, event(QStringLiteral("Review"), 7200, 9000), event(QStringLiteral("Sync"), 10800, 12600)};
    EXPECT_EQ(HomeStatus::line(a, today, true, base, true), QStringLiteral("Next: Design in 40 min \u00B7 2 more today"));
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("X"), 3540, 5000), {}, true, base, true), QStringLiteral("Next: X in 59 min"));
    // 3541 s rounds up to 60 minutes, one past the last countdown of 59, so the start time
    // (14:59:01) is shown instead.
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("X"), 3541, 5000), {}, true, base, true), QStringLiteral("Next: X at 14:59"));
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("X"), -600, 900), {}, true, base, true), QStringLiteral("Now: X \u00B7 ends 14:15"));
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("X"), 3541, 5000), {}, true, base, false), QStringLiteral("Next: X at 2:59 pm"));
    // Tomorrow morning, within 24 hours.
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("X"), 72000, 73800), {}, true, base, true), QStringLiteral("Next: X tomorrow at 10:00"));
}

TEST_F(HomeStatusTest, AllDayDeclinedAndSameStartMeetingsAreNeverNamedOrCounted)
{
    const CalendarMeeting next = event(QStringLiteral("Next"), 600, 1200);
    CalendarMeeting allDay = event(QStringLiteral("Holiday"), 1800, 3600);
    allDay.isAllDay = true;
    CalendarMeeting declined = event(QStringLiteral("Declined"), 1800, 3600);
    declined.myStatus = RSVPStatus::declined;
    // Starts together with `next` under another id, so only its start time can keep it out of the
    // count.
    CalendarMeeting twin = event(QStringLiteral("Twin"), 600, 1200);
    EXPECT_EQ(HomeStatus::line(next, {next, allDay, declined, twin}, true, base, true), QStringLiteral("Next: Next in 10 min"));
    EXPECT_EQ(HomeStatus::line(std::nullopt, {allDay, declined}, true, base, true), QStringLiteral("Nothing in the next 24 hours"));
}

TEST_F(HomeStatusTest, WithoutANextMeetingTheLineNamesTheFirstPendingOneOrSaysNothingOrTheDate)
{
    // 259200 s is three days: Friday at 14:00.
    const CalendarMeeting later = event(QStringLiteral("Roadmap"), 259200, 262800);
    EXPECT_EQ(HomeStatus::line(std::nullopt, {later}, true, base, true),
              QStringLiteral("Nothing in the next 24 hours \u00B7 Next: Roadmap, Fri 14:00"));
    // A next meeting days away is not "next" for a line about the next 24 hours.
    EXPECT_TRUE(HomeStatus::line(later, {later}, true, base, true).startsWith(QStringLiteral("Nothing in the next 24 hours \u00B7 Next: Roadmap, ")));
    EXPECT_EQ(HomeStatus::line(event(QStringLiteral("Old"), -3600, -60), {}, true, base, true), QStringLiteral("Nothing in the next 24 hours"));
    EXPECT_EQ(HomeStatus::line(std::nullopt, {}, false, base, true), QStringLiteral("Tuesday, 10 March"));
}

TEST_F(HomeStatusTest, DayNamesAndTheTrayCountdown)
{
    EXPECT_EQ(HomeStatus::dayName(base.addSecs(3600), base), QStringLiteral("Today"));
    // Twelve hours on is 02:00 on the 11th: the calendar date decides, not 24 elapsed hours.
    EXPECT_EQ(HomeStatus::dayName(base.addSecs(12 * 3600), base), QStringLiteral("Tomorrow"));
    EXPECT_EQ(HomeStatus::dayName(base.addDays(3), base), QStringLiteral("Fri"));
    // A week ahead the weekday alone would read like today's, so the date is added.
    EXPECT_EQ(HomeStatus::dayName(base.addDays(7), base), QStringLiteral("Tue 17 Mar"));

    // 630 s is ten and a half minutes, rounded up to 11.
    EXPECT_EQ(HomeStatus::countdown(event(QStringLiteral("X"), 630, 2000), base), QStringLiteral("in 11m"));
    EXPECT_EQ(HomeStatus::countdown(event(QStringLiteral("X"), 3900, 9000), base), QStringLiteral("in 1h 5m"));
    EXPECT_EQ(HomeStatus::countdown(event(QStringLiteral("X"), 7200, 9000), base), QStringLiteral("in 2h"));
    // Two hours exactly still counts down; one second more gives no text.
    EXPECT_EQ(HomeStatus::countdown(event(QStringLiteral("X"), 7201, 9000), base), std::nullopt);
    // Once the meeting has begun, the count runs to its end: 1500 s is 25 minutes.
    EXPECT_EQ(HomeStatus::countdown(event(QStringLiteral("X"), -60, 1500), base), QStringLiteral("25m left"));
    EXPECT_EQ(HomeStatus::countdown(std::nullopt, base), std::nullopt);
}
