#pragma once
// The desktop calendar's background reads as a test waits for them: each spins the event loop until the answer
// came (on the interface thread, as the product gets it) and fails the test when none came in time.
#include "calendar/CalendarService.h"
#include "platform/DesktopCalendar.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

inline std::vector<DesktopEvent> readEventsNow(DesktopCalendar& store, const QDateTime& from, const QDateTime& to)
{
    std::optional<std::vector<DesktopEvent>> read;
    store.readEvents(from, to, [&read](std::vector<DesktopEvent> events) { read = std::move(events); });
    EXPECT_TRUE(spinUntil([&read] { return read.has_value(); }, 20'000)) << "the calendar did not answer";
    return read.value_or(std::vector<DesktopEvent>{});
}

inline std::vector<CalendarMeeting> readMeetingsNow(const CalendarService& service, const QDateTime& from,
                                                    const QDateTime& to)
{
    std::optional<std::vector<CalendarMeeting>> read;
    service.readMeetings(from, to, [&read](std::vector<CalendarMeeting> meetings) { read = std::move(meetings); });
    EXPECT_TRUE(spinUntil([&read] { return read.has_value(); }, 20'000)) << "the calendar did not answer";
    return read.value_or(std::vector<CalendarMeeting>{});
}

// None when the occurrence was removed, else why not.
inline std::optional<QString> removeEventNow(CalendarService& service, const QString& id, const QDateTime& near)
{
    std::optional<std::optional<QString>> ended;
    service.removeEvent(id, near, [&ended](std::optional<QString> error) { ended = std::move(error); });
    EXPECT_TRUE(spinUntil([&ended] { return ended.has_value(); }, 20'000)) << "the removal never ended";
    return ended.value_or(QStringLiteral("never ended"));
}

// None when the store removed the occurrence, else its error.
inline std::optional<QString> removeOccurrenceNow(DesktopCalendar& store, const DesktopEvent& event)
{
    std::optional<std::optional<QString>> ended;
    store.removeOccurrence(event, [&ended](std::optional<QString> error) { ended = std::move(error); });
    EXPECT_TRUE(spinUntil([&ended] { return ended.has_value(); }, 20'000)) << "the removal never ended";
    return ended.value_or(QStringLiteral("never ended"));
}
