#include "services/CallMeeting.h"

#include "base/DateFormat.h"
#include "base/TimeSource.h"
#include "capture/CallDetector.h"
#include "capture/DetectedCall.h"
#include "library/MeetingStore.h"
#include "services/CalendarServicing.h"
#include "services/LibraryServicing.h"

#include <QUrl>
#include <cstdlib>

namespace {
// Exact comparison of host and path (query and fragment ignored), as calendar join links are stored.
bool sameJoinLink(const QString& a, const QUrl& b)
{
    const QUrl ua(a);
    if (!ua.isValid() || !b.isValid())
        return false;
    return ua.host() == b.host() && ua.path() == b.path();
}

// The calendar meeting on now whose join link is a meeting page of `platform`: an application's call during it
// is that meeting's call. Joining a few minutes early counts.
std::optional<CalendarMeeting> meetingOnNow(const QString& platform, CalendarServicing& calendar, const QDateTime& now)
{
    std::vector<CalendarMeeting> candidates = calendar.upcomingMeetings();
    if (const auto next = calendar.nextMeeting())
        candidates.push_back(*next);
    std::optional<CalendarMeeting> found;
    for (const CalendarMeeting& m : candidates) {
        if (m.isAllDay || m.myStatus == RSVPStatus::declined || !m.joinURL || now.secsTo(m.start) > 300 || now >= m.end)
            continue;
        if (CallDetector::platformFor(m.joinURL->toString()) != platform)
            continue;
        if (!found || m.start > found->start)
            found = m;
    }
    return found;
}
} // namespace

Meeting* CallMeeting::of(const DetectedCall& call, LibraryServicing& library, CalendarServicing& calendar)
{
    MeetingStore* store = library.meetingStore();
    const QDateTime now = TimeSource::shared().now();
    if (call.meetingAddress.isEmpty()) {
        if (const auto on = meetingOnNow(call.platform, calendar, now))
            if (Meeting* meeting = library.workspace(*on))
                return meeting;
        return store ? store->quickMeet(call.platform) : nullptr;
    }
    if (const auto next = calendar.nextMeeting();
        next && next->joinURL && sameJoinLink(call.meetingAddress, *next->joinURL) &&
        std::abs(now.secsTo(next->start)) < 43'200)
        return library.workspace(*next);
    if (!store)
        return nullptr;
    // The address came from another application: it reaches the library only as a bound value.
    if (Meeting* linked = store->meetingWithURL(call.meetingAddress))
        return linked;
    return store->record(call.meetingAddress,
                         call.platform + QStringLiteral(" call · ") + DateFormat::format(now, QStringLiteral("d MMM, h:mm a")),
                         MeetingSource::panel);
}
