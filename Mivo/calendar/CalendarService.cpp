#include "calendar/CalendarService.h"

#include "calendar/MeetingLink.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace {

const QString changedMessage = QStringLiteral("This calendar event changed. Refresh the calendar and try again.");

const DesktopParticipant* currentUser(const DesktopEvent& event)
{
    for (const DesktopParticipant& p : event.participants)
        if (p.isCurrentUser)
            return &p;
    return nullptr;
}

MeetingLink::EventTexts texts(const DesktopEvent& event) { return {event.url, event.notes, event.location}; }

void sortByStart(std::vector<DesktopEvent>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const DesktopEvent& a, const DesktopEvent& b) { return a.start < b.start; });
}

} // namespace

CalendarService::CalendarService(DesktopCalendar& store) : m_store(store), m_authorization(store.access()) {}

bool CalendarService::requestAccess()
{
    const bool granted = m_store.requestAccess();
    m_authorization = m_store.access();
    return granted && hasFullAccess();
}

void CalendarService::readUpcomingMeetings(double hours, int limit,
                                           std::function<void(std::vector<CalendarMeeting>)> done) const
{
    const QDateTime now = TimeSource::shared().now();
    const QDateTime to = now.addMSecs(static_cast<qint64>(hours * 3'600'000.0));
    if (!hasFullAccess() || !(now < to)) {
        done({});
        return;
    }
    m_store.readEvents(now, to, [limit, done = std::move(done)](std::vector<DesktopEvent> events) {
        sortByStart(events);
        done(upcomingOf(events, limit));
    });
}

std::vector<CalendarMeeting> CalendarService::upcomingOf(const std::vector<DesktopEvent>& events, int limit)
{
    std::vector<CalendarMeeting> out;
    for (const DesktopEvent& e : events) {
        if (e.allDay || e.cancelled)
            continue;
        if (const DesktopParticipant* me = currentUser(e); me && me->status == DesktopParticipant::Status::declined)
            continue;
        if (static_cast<int>(out.size()) >= std::max(0, limit))
            break;
        out.push_back(snapshot(e));
    }
    return out;
}

void CalendarService::readMeetings(const QDateTime& from, const QDateTime& to,
                                   std::function<void(std::vector<CalendarMeeting>)> done) const
{
    if (!hasFullAccess() || !(from < to)) {
        done({});
        return;
    }
    m_store.readEvents(from, to, [done = std::move(done)](std::vector<DesktopEvent> events) {
        sortByStart(events);
        std::vector<CalendarMeeting> out;
        for (const DesktopEvent& e : events)
            if (!e.cancelled)
                out.push_back(snapshot(e));
        done(std::move(out));
    });
}

void CalendarService::readEvent(const QString& meetURL, const QDateTime& near,
                                std::function<void(std::optional<DesktopEvent>)> done) const
{
    const std::optional<QString> code = MeetingLink::meetCode(meetURL);
    if (!code || !hasFullAccess()) {
        done(std::nullopt);
        return;
    }
    m_store.readEvents(near.addSecs(-172'800), near.addSecs(1'209'600),
                       [code = *code, done = std::move(done)](std::vector<DesktopEvent> events) {
                           sortByStart(events);
                           done(withCode(events, code));
                       });
}

std::optional<DesktopEvent> CalendarService::withCode(const std::vector<DesktopEvent>& events, const QString& code)
{
    for (const DesktopEvent& e : events) {
        const std::optional<QUrl> link = MeetingLink::find(texts(e));
        if (link && link->toString(QUrl::FullyEncoded).contains(code))
            return e;
    }
    return std::nullopt;
}

void CalendarService::removeEvent(const QString& id, const QDateTime& near,
                                  std::function<void(std::optional<QString>)> done)
{
    if (!hasFullAccess()) {
        done(QStringLiteral("Calendar access is required to remove this event."));
        return;
    }
    // Only the store is held by the answers: it never answers once it is gone, and the service may go first.
    DesktopCalendar* store = &m_store;
    const auto remove = [store, near, done](const std::optional<DesktopEvent>& found) {
        if (!found || std::abs(found->start.msecsTo(near)) >= 60'000) {
            done(changedMessage);
            return;
        }
        store->removeOccurrence(*found, done);
    };
    store->readEvents(near.addSecs(-43'200), near.addSecs(43'200),
                      [store, id, remove](std::vector<DesktopEvent> events) {
                          sortByStart(events);
                          for (const DesktopEvent& e : events)
                              if (identity(e) == id) {
                                  remove(e);
                                  return;
                              }
                          // Moved out of the day meanwhile: the event as stored tells where it is now.
                          store->readEvent(id.section(QLatin1Char('@'), 0, 0), remove);
                      });
}

QString CalendarService::identity(const DesktopEvent& event)
{
    if (!event.recurring)
        return event.identifier;
    const std::optional<QDateTime> at = event.occurrenceDate ? event.occurrenceDate
                                        : event.start.isValid() ? std::optional<QDateTime>(event.start)
                                                                : std::nullopt;
    if (!at)
        return event.identifier;
    // Whole seconds toward zero, also before 1970.
    const qint64 ms = at->toMSecsSinceEpoch();
    return event.identifier + QLatin1Char('@') + QString::number(ms / 1000);
}

std::optional<QString> CalendarService::email(const DesktopParticipant& participant)
{
    QString rest = participant.address;
    if (rest.startsWith(QStringLiteral("mailto:")))
        rest = rest.mid(7);
    if (!rest.contains(QLatin1Char('@')))
        return std::nullopt;
    return rest.toLower();
}

std::optional<Attendee> CalendarService::attendee(const DesktopParticipant& participant)
{
    if (const std::optional<QString> mail = email(participant))
        return Attendee{participant.name, *mail};
    if (participant.name && !participant.name->isEmpty())
        return Attendee{participant.name, QString()};
    return std::nullopt;
}

std::vector<Attendee> CalendarService::attendees(const DesktopEvent& event)
{
    std::vector<Attendee> out;
    for (const DesktopParticipant& p : event.participants) {
        if (p.isCurrentUser)
            continue;
        if (p.address.startsWith(QStringLiteral("mailto:")) && p.address.contains(QLatin1Char('@')))
            out.push_back(Attendee{p.name, p.address.mid(7).toLower()});
        else if (p.name && !p.name->isEmpty())
            out.push_back(Attendee{p.name, QString()});
    }
    return out;
}

RSVPStatus CalendarService::status(DesktopParticipant::Status status)
{
    switch (status) {
    case DesktopParticipant::Status::accepted: return RSVPStatus::accepted;
    case DesktopParticipant::Status::declined: return RSVPStatus::declined;
    case DesktopParticipant::Status::tentative:
    case DesktopParticipant::Status::inProcess: return RSVPStatus::tentative;
    default: return RSVPStatus::pending;
    }
}

std::optional<uint32_t> CalendarService::hex(const std::optional<QString>& color)
{
    if (!color || color->isEmpty())
        return std::nullopt;
    const QColor c = QColor::fromString(*color).toRgb();
    if (!c.isValid())
        return std::nullopt;
    const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(static_cast<double>(v) * 255.0)); };
    return channel(c.redF()) * 65'536 + channel(c.greenF()) * 256 + channel(c.blueF());
}

CalendarMeeting CalendarService::snapshot(const DesktopEvent& e)
{
    CalendarMeeting m;
    if (e.organizer && !e.organizer->isCurrentUser)
        m.organizer = attendee(*e.organizer);
    const DesktopParticipant* me = currentUser(e);
    m.id = identity(e);
    m.title = e.title.value_or(QStringLiteral("Untitled"));
    m.start = e.start;
    m.end = e.end;
    m.joinURL = MeetingLink::find(texts(e));
    m.attendees = attendees(e);
    m.isAllDay = e.allDay;
    m.myStatus = me ? status(me->status) : RSVPStatus::none;
    m.notes = e.notes;
    m.bookingTool = BookingTool::detect(
        {e.notes, e.location, e.url, e.organizer ? std::optional<QString>(e.organizer->address) : std::nullopt});
    m.colorHex = hex(e.color);
    m.source = CalendarMeetingSource::eventKit;
    return m;
}
