#pragma once
#include <QDateTime>
#include <optional>
#include <vector>

#include "calendar/CalendarMeeting.h"

// What the pages show of the calendar while the user tours: the tour's pretend event (the sample's call) among
// the real meetings. The island, the tray's countdown and the recorder read the real calendar and never see it.
// Plain values; any thread.
namespace TourCalendar {

// The tour is current: the first run (or its replay) stands on the tour step.
[[nodiscard]] bool isTouring(bool onboardingCompleted, bool replaying, int firstRunStep);

// The tour's event, made fresh at `now`, while touring with no call detected and the capture idle (or failed).
[[nodiscard]] std::optional<CalendarMeeting> tourEvent(bool touring, bool callDetected, bool captureBusy,
                                                       const QDateTime& now);

// The real meetings with the event among them, by start; the event first among those that start with it.
[[nodiscard]] std::vector<CalendarMeeting> shownUpcoming(const std::optional<CalendarMeeting>& event,
                                                         const std::vector<CalendarMeeting>& upcoming);
// The agenda's days with the event among them (every meeting of every day, sorted as above, grouped again).
[[nodiscard]] std::vector<CalendarDay> shownDays(const std::optional<CalendarMeeting>& event,
                                                 const std::vector<CalendarDay>& days);
// The event when there is one, else the real next meeting.
[[nodiscard]] std::optional<CalendarMeeting> shownNext(const std::optional<CalendarMeeting>& event,
                                                       const std::optional<CalendarMeeting>& next);

} // namespace TourCalendar
