#pragma once
// The find-a-time sheet's pictures and its check group: the sheet on tomorrow with a 12-hour clock and a slot
// that clashes with a meeting, the same with a 24-hour clock and a free slot, and the clashing one in the dark
// appearance; and the checks of the day the scheduler opens on. Both join the preview run.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

class SchedulerView;
namespace PreviewRenderer {
struct Fixture;
}

namespace PreviewRenderer {

// The sheet's state for a scheduling fixture (`scheduling(clock24, clash)`): the 30 days from today, tomorrow
// chosen, 14:30 (clash) or 11:30, 30 minutes, three meetings that day, a title, two invitees and two suggestions.
// The view belongs to the fixture's model.
SchedulerView* schedulingView(Fixture& fixture, bool clash);
// "find-time", "find-time-24h" and "find-time-dark".
[[nodiscard]] std::vector<Render> schedulerRenders();
// The check group of where the scheduler opens; registered with the check runner once.
void registerFindTimeChecks();

} // namespace PreviewRenderer
