#include "services/CallMeeting.h"

#include "base/DateFormat.h"
#include "base/TimeSource.h"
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
} // namespace

Meeting* CallMeeting::of(const DetectedCall& call, LibraryServicing& library, const CalendarServicing& calendar)
{
    MeetingStore* store = library.meetingStore();
    if (call.meetingAddress.isEmpty())
        return store ? store->quickMeet(call.platform) : nullptr;
    const QDateTime now = TimeSource::shared().now();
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
