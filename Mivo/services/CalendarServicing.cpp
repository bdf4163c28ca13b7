#include "services/CalendarServicing.h"

#include "calendarmodel/CalendarModel.h"

std::vector<CalendarMeeting> CalendarServicing::upcomingMeetings()
{
    CalendarModel* c = calendarModel();
    return c ? c->upcoming() : std::vector<CalendarMeeting>{};
}
