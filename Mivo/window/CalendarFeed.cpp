#include "window/CalendarFeed.h"

#include "core/Services.h"

CalendarFeed::CalendarFeed(QObject* parent) : QObject(parent) {}

void CalendarFeed::follow(CalendarServicing* service)
{
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (!service)
        return;
    connect(service, &CalendarServicing::nextMeetingChanged, this, [this] {
        if (m_service)
            setNextMeeting(m_service->nextMeeting());
    });
    setNextMeeting(service->nextMeeting());
}

void CalendarFeed::setNextMeeting(const std::optional<CalendarMeeting>& meeting)
{
    if (meeting == m_next)
        return;
    m_next = meeting;
    emit changed();
}

void CalendarFeed::setUpcoming(const std::vector<CalendarMeeting>& meetings)
{
    if (meetings == m_upcoming)
        return;
    m_upcoming = meetings;
    emit changed();
}

std::vector<CalendarMeeting> CalendarFeed::invitations() const
{
    std::vector<CalendarMeeting> shown;
    for (const CalendarMeeting& m : m_invitations)
        if (!m_dismissed.contains(m.id))
            shown.push_back(m);
    return shown;
}

void CalendarFeed::setInvitations(const std::vector<CalendarMeeting>& meetings)
{
    if (meetings == m_invitations)
        return;
    m_invitations = meetings;
    emit changed();
}

void CalendarFeed::setNewInvitationIDs(const QSet<QString>& ids)
{
    if (ids == m_newIDs)
        return;
    m_newIDs = ids;
    emit changed();
}

void CalendarFeed::setCalendarAccessGranted(bool granted)
{
    if (granted == m_access)
        return;
    m_access = granted;
    emit changed();
}

void CalendarFeed::acknowledge(const QString& id)
{
    if (m_newIDs.remove(id))
        emit changed();
}

void CalendarFeed::dismissInvitation(const QString& id)
{
    if (m_dismissed.contains(id))
        return;
    m_dismissed.insert(id);
    emit changed();
}

std::optional<CalendarMeeting> CalendarFeed::find(const QString& id) const
{
    if (m_next && m_next->id == id)
        return m_next;
    for (const auto* list : {&m_upcoming, &m_invitations})
        for (const CalendarMeeting& m : *list)
            if (m.id == id)
                return m;
    return std::nullopt;
}
