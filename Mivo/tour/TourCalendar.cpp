/*
 * Mixes one optional pretend meeting into copies of the real calendar lists. tourEvent decides
 * whether that meeting exists, and its result is handed to the three shown functions, which give
 * the real data back unchanged when it is empty. Nothing is kept between calls, so the caller
 * passes in the state each time.
 */
#include "tour/TourCalendar.h"

#include "tour/SampleMeeting.h"

#include <algorithm>

namespace TourCalendar {

namespace {
// The first run's tour step.
constexpr int kTourStep = 3;
} // namespace

bool isTouring(bool onboardingCompleted, bool replaying, int firstRunStep)
{
    return (!onboardingCompleted || replaying) && firstRunStep == kTourStep;
}

std::optional<CalendarMeeting> tourEvent(bool touring, bool callDetected, bool captureBusy, const QDateTime& now)
{
    if (!touring || callDetected || captureBusy)
        return std::nullopt;
    return SampleMeeting::tourEvent(now);
}

std::vector<CalendarMeeting> shownUpcoming(const std::optional<CalendarMeeting>& event,
                                           const std::vector<CalendarMeeting>& upcoming)
{
    if (!event)
        return upcoming;
    std::vector<CalendarMeeting> all{*event};
    all.insert(all.end(), upcoming.begin(), upcoming.end());
    // The sort must be stable: the event was put in front, and that is what keeps it ahead on an
    // equal start.
    std::stable_sort(all.begin(), all.end(),
                     [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    return all;
}

std::vector<CalendarDay> shownDays(const std::optional<CalendarMeeting>& event, const std::vector<CalendarDay>& days)
{
    if (!event)
        return days;
    // Flattened first, so the event needs no existing day to go into.
    std::vector<CalendarMeeting> meetings;
    for (const CalendarDay& day : days)
        meetings.insert(meetings.end(), day.meetings.begin(), day.meetings.end());
    return CalendarDay::group(shownUpcoming(event, meetings));
}

std::optional<CalendarMeeting> shownNext(const std::optional<CalendarMeeting>& event,
                                         const std::optional<CalendarMeeting>& next)
{
    return event ? event : next;
}

} // namespace TourCalendar
