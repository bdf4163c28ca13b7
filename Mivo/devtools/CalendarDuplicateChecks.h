#pragma once
// The check group that holds how the two calendar sources merge without showing a meeting twice. Registered
// with the check runner at its place in the run order.
//
// Thread rule: main thread only.
namespace CalendarDuplicateChecks {
// The group's checks: plain calendar meetings, no model and no store.
void run();
void registerGroup();
} // namespace CalendarDuplicateChecks
