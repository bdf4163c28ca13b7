#pragma once
// The only reader and writer of the desktop's calendars: the recorded access, the access request, the events of
// a range over every calendar, each occurrence as a CalendarMeeting with a stable identity, the event of a Meet
// link, and removing one occurrence.
//
// Basic usage (the calendar model):
//
//     CalendarService calendar(store);                     // store: EdsCalendar, or a fake in tests
//     calendar.readUpcomingMeetings(336, 200, [](std::vector<CalendarMeeting> week) { ... }); // empty without full access
//     calendar.removeEvent(meeting.id, meeting.start, [](std::optional<QString> error) { ... });
//
// Thread rule: main thread only. Every read is the store's background read; answers come on this thread, and
// never once the store is gone. The service keeps no state a late answer needs: it may go before its answers.
#include "calendar/CalendarMeeting.h"
#include "platform/DesktopCalendar.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <vector>

class CalendarService {
public:
    // `store` is not owned and must outlive the service.
    explicit CalendarService(DesktopCalendar& store);

    [[nodiscard]] DesktopCalendar& store() const { return m_store; }
    // The access recorded when the service was made and after each request.
    [[nodiscard]] DesktopCalendar::Access authorization() const { return m_authorization; }
    [[nodiscard]] bool hasFullAccess() const { return m_authorization == DesktopCalendar::Access::fullAccess; }
    // Asks again; true when full access was granted.
    bool requestAccess();

    // From now to now + `hours`: no all-day, cancelled or declined events, at most `limit`, in start order. Read
    // by the store in the background when it reads so (`DesktopCalendar::readEvents`); `done` comes on this
    // thread, at once without full access. The caller guards what `done` holds.
    void readUpcomingMeetings(double hours, int limit, std::function<void(std::vector<CalendarMeeting>)> done) const;
    // Every occurrence of the range but the cancelled ones (all-day and declined stay), no limit, in start order.
    // `done` comes on this thread, at once without full access or for an empty range.
    void readMeetings(const QDateTime& from, const QDateTime& to,
                      std::function<void(std::vector<CalendarMeeting>)> done) const;
    // The first event from two days before `near` to fourteen days after whose join link holds the Meet code of
    // `meetURL`; none without a code. Read by the store in the background when it reads so; `done` comes on this
    // thread, at once without a code or full access. The caller guards what `done` holds.
    void readEvent(const QString& meetURL, const QDateTime& near,
                   std::function<void(std::optional<DesktopEvent>)> done) const;
    // Removes the occurrence with that identity when it still starts less than 60 s from `near`: the look-up is
    // read in the background, then the store removes it. `done` comes on this thread with none, or the message
    // of why nothing was removed (the store's error, or "This calendar event changed. …").
    void removeEvent(const QString& id, const QDateTime& near, std::function<void(std::optional<QString>)> done);

    // The event identifier, plus "@" and the whole seconds since 1970 of the occurrence date for repeating and
    // detached occurrences.
    [[nodiscard]] static QString identity(const DesktopEvent& event);
    // The participants but the user, in order: those with a "mailto:" address holding "@" (lower-cased), else
    // those with a name.
    [[nodiscard]] static std::vector<Attendee> attendees(const DesktopEvent& event);
    [[nodiscard]] static CalendarMeeting snapshot(const DesktopEvent& event);
    [[nodiscard]] static std::optional<Attendee> attendee(const DesktopParticipant& participant);
    [[nodiscard]] static std::optional<QString> email(const DesktopParticipant& participant);
    // A colour as 0xRRGGBB (each channel × 255, rounded half away from zero); none for no or an unreadable colour.
    [[nodiscard]] static std::optional<uint32_t> hex(const std::optional<QString>& color);
    [[nodiscard]] static RSVPStatus status(DesktopParticipant::Status status);

private:
    // The first of `events` (in start order) whose join link holds the Meet `code`.
    [[nodiscard]] static std::optional<DesktopEvent> withCode(const std::vector<DesktopEvent>& events, const QString& code);
    // The upcoming meetings among `events` (in start order).
    [[nodiscard]] static std::vector<CalendarMeeting> upcomingOf(const std::vector<DesktopEvent>& events, int limit);
    DesktopCalendar& m_store;
    DesktopCalendar::Access m_authorization;
};
