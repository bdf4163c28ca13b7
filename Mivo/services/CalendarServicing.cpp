/*
 * Flattens the calendar model's data into plain meeting lists; a service without a model gives
 * empty lists, so callers need no null check of their own.
 */
#include "services/CalendarServicing.h"

#include "calendarmodel/CalendarModel.h"

std::vector<CalendarMeeting> CalendarServicing::upcomingMeetings()
{
    CalendarModel* c = calendarModel();
    return c ? c->upcoming() : std::vector<CalendarMeeting>{};
}

std::vector<CalendarMeeting> CalendarServicing::agenda()
{
    std::vector<CalendarMeeting> all;
    if (CalendarModel* c = calendarModel())
        for (const CalendarDay& day : c->calendarDays())
            all.insert(all.end(), day.meetings.begin(), day.meetings.end());
    return all;
}
