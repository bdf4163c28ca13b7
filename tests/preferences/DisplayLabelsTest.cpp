/*
 * Pins the exact texts and dates that the Labels functions and SummaryProgress give for durations,
 * past and coming days, clock times, meeting links and writing progress. The labels that depend on
 * the current moment take `now` as an argument, so fixed dates give fixed answers. The fixture
 * forces one locale around each test, because day and month names are compared letter by letter.
 */
#include "base/DateFormat.h"
#include "preferences/DisplayLabels.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }
} // namespace

class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override { DateFormat::setLocaleForTesting("en_GB"); }
    // The locale set above is static state that outlives the fixture object, so it is handed back
    // here, also after the test that switches to en_US.
    void TearDown() override { DateFormat::setLocaleForTesting(nullptr); }
};

TEST_F(LabelsTest, Durations)
{
    struct Case { double seconds; const char* label; };
    // Durations are cut down, not rounded: 59.9 stays at 59s, and 3599 (59 min 59 s) at 59 min.
    // Zero minutes after an hour are dropped, so 7200 gives "2h".
    for (const Case& c : {Case{0.5, "0s"}, Case{59.9, "59s"}, Case{60, "1 min"}, Case{3599, "59 min"}, Case{3600, "1h"},
                          Case{3660, "1h 1m"}, Case{7200, "2h"}, Case{5400, "1h 30m"}}) {
        EXPECT_EQ(Labels::duration(c.seconds), QString::fromUtf8(c.label)) << c.seconds;
    }
    // Under one second, or not a number, there is no label at all, where `duration` would still
    // say "0s" for 0.5.
    EXPECT_FALSE(Labels::optionalDuration(0.4));
    EXPECT_FALSE(Labels::optionalDuration(std::nan("")));
    EXPECT_EQ(Labels::optionalDuration(1), QStringLiteral("1s"));
}

TEST_F(LabelsTest, RelativeCreated)
{
    const QDateTime now = at(2026, 9, 4, 12, 0);
    struct Case { qint64 secondsAgo; const char* label; };
    // The minute count is cut down (119 s is 1m) but is at least 1, also for the -300 case, whose
    // creation time lies five minutes after `now`.
    for (const Case& c : {Case{30, "1m ago"}, Case{119, "1m ago"}, Case{120, "2m ago"}, Case{3599, "59m ago"},
                          Case{3600, "1h ago"}, Case{-300, "1m ago"}, Case{3 * 3600 + 5, "3h ago"}}) {
        EXPECT_EQ(Labels::relativeCreated(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.label)) << c.secondsAgo;
    }
    // Across midnight.
    const QDateTime lateYesterday = at(2026, 9, 3, 23, 50);
    EXPECT_EQ(Labels::relativeCreated(lateYesterday, at(2026, 9, 4, 0, 20)), QStringLiteral("30m ago"));
    // At 70 minutes the day decides: the time lies before midnight, so "Yesterday" replaces "1h
    // ago".
    EXPECT_EQ(Labels::relativeCreated(lateYesterday, at(2026, 9, 4, 1, 0)), QStringLiteral("Yesterday"));
    EXPECT_EQ(Labels::relativeCreated(at(2026, 9, 1, 10, 0), now), QStringLiteral("1 Sept"));
}

TEST_F(LabelsTest, Days)
{
    const QDateTime now = at(2026, 9, 3, 9, 0); // a Thursday
    EXPECT_EQ(Labels::calendarDay(at(2026, 9, 3, 0, 0), now), QStringLiteral("Today"));
    EXPECT_EQ(Labels::calendarDay(at(2026, 9, 4, 0, 0), now), QStringLiteral("Tomorrow"));
    EXPECT_EQ(Labels::calendarDay(at(2026, 9, 7, 0, 0), now), QStringLiteral("Monday"));
    // A week ahead has the same weekday as today, so the date is needed to tell them apart.
    EXPECT_EQ(Labels::calendarMeetingDay(at(2026, 9, 10, 14, 0), now), QStringLiteral("Thu 10 Sept"));
    EXPECT_EQ(Labels::meetingDay(at(2026, 9, 2, 14, 0), now, now), QStringLiteral("Yesterday"));
    // Without a meeting date the label falls back to the creation time, here 600 seconds ago.
    EXPECT_EQ(Labels::meetingDay(std::nullopt, now.addSecs(-600), now), QStringLiteral("10m ago"));
    EXPECT_EQ(Labels::recordedDay(at(2026, 9, 4, 14, 0), now), QStringLiteral("Fri 4 Sept")); // no "Tomorrow"
    const QDateTime created = at(2026, 9, 1, 8, 0);
    // The flag picks the creation time even though a date is given; without the flag the date
    // wins, if there is one.
    EXPECT_EQ(Labels::recordedAt(true, now, created), created);
    EXPECT_EQ(Labels::recordedAt(false, now, created), now);
    EXPECT_EQ(Labels::recordedAt(false, std::nullopt, created), created);
}

TEST_F(LabelsTest, TimeFollowsTheClockFlagAtOnce)
{
    DateFormat::setLocaleForTesting("en_US");
    const QDateTime t = at(2026, 9, 3, 14, 5);
    // The same time is formatted on both sides of the switch, so a format remembered from the
    // first call would fail the second check.
    Clock::setUse24Hour(true);
    EXPECT_EQ(Labels::meetingTime(t), QStringLiteral("14:05"));
    Clock::setUse24Hour(false);
    EXPECT_EQ(Labels::meetingTime(t), QStringLiteral("2:05 PM"));
    EXPECT_EQ(Labels::meetingTime(std::nullopt), QString());
}

TEST_F(LabelsTest, Platforms)
{
    struct Case { const char* link; const char* platform; };
    // The host decides, not words elsewhere in the link: "zoom/teams" in a path changes nothing,
    // and teams.zoom.us is Zoom. An unknown host is a "Video call"; text that is no link counts as
    // no link.
    for (const Case& c : {Case{"https://meet.google.com/abc-defg-hij", "Google Meet"},
                          Case{"https://meet.google.com/zoom/teams", "Google Meet"},
                          Case{"https://teams.zoom.us/j/1", "Zoom"}, Case{"https://teams.microsoft.com/l/x", "Teams"},
                          Case{"https://whereby.com/room", "Video call"}, Case{"", "In person"},
                          Case{"not a link", "In person"}}) {
        EXPECT_EQ(Labels::platformOfLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.platform)) << c.link;
    }
    EXPECT_EQ(Labels::platform(std::nullopt), QStringLiteral("In person"));
}

TEST_F(LabelsTest, SummaryProgress)
{
    EXPECT_EQ((SummaryProgress{3, 3}).label(), QStringLiteral("Writing part 3 of 3…"));
    // A part number past the total stands for the joining step, here 4 of 3. With a single part
    // the numbers are left out.
    EXPECT_EQ((SummaryProgress{4, 3}).label(), QStringLiteral("Putting the parts together…"));
    EXPECT_EQ((SummaryProgress{1, 1}).label(), QStringLiteral("Writing the summary…"));
    EXPECT_EQ((SummaryProgress{12, 1000}).label(), QStringLiteral("Writing part 12 of 1000…"));
}
