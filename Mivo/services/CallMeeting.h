#pragma once
// The library meeting a detected call belongs to, found or made. Thread rule: main thread only.
class CalendarServicing;
class LibraryServicing;
class Meeting;
struct DetectedCall;

namespace CallMeeting {

// A call with no meeting address (an application's own call) is the calendar's meeting on now (from 5 minutes
// before its start until its end; the latest started of several) whose join link is a meeting page of the call's
// platform, else its platform's quick meeting. A call with an address is the calendar's next meeting
// when that meeting's join link has the address's host and path (query and fragment ignored) and starts less
// than 12 hours from now either way; else the library meeting that holds the address; else a new panel meeting
// with the address, titled "<platform> call · d MMM, h:mm a" at the time of the call. Without a store only the
// calendar's meeting is found.
[[nodiscard]] Meeting* of(const DetectedCall& call, LibraryServicing& library, CalendarServicing& calendar);

} // namespace CallMeeting
