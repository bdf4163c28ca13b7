#pragma once
#include "calendar/CalendarMeeting.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

class CalendarServicing;

// The calendar state the main window and the menu-bar item show: the next meeting, the upcoming meetings, the
// invitations with the ids first seen in this run, and whether calendar access is granted. Follows the calendar
// service's next meeting when given one (the application); the preview fixtures and tests set every field
// directly. Hiding an invitation keeps it hidden for the life of the feed.
//
// Thread rule: main thread only.
class CalendarFeed : public QObject {
    Q_OBJECT
public:
    explicit CalendarFeed(QObject* parent = nullptr);
    // Follows `service`'s next meeting (not owned; may go away first).
    void follow(CalendarServicing* service);

    [[nodiscard]] const std::optional<CalendarMeeting>& nextMeeting() const { return m_next; }
    void setNextMeeting(const std::optional<CalendarMeeting>& meeting);
    [[nodiscard]] const std::vector<CalendarMeeting>& upcoming() const { return m_upcoming; }
    void setUpcoming(const std::vector<CalendarMeeting>& meetings);
    // Invitations not hidden, in their order.
    [[nodiscard]] std::vector<CalendarMeeting> invitations() const;
    void setInvitations(const std::vector<CalendarMeeting>& meetings);
    [[nodiscard]] const QSet<QString>& newInvitationIDs() const { return m_newIDs; }
    void setNewInvitationIDs(const QSet<QString>& ids);
    [[nodiscard]] bool calendarAccessGranted() const { return m_access; }
    void setCalendarAccessGranted(bool granted);

    // The id leaves the new set.
    void acknowledge(const QString& id);
    // The invitation leaves the list for good.
    void dismissInvitation(const QString& id);
    [[nodiscard]] std::optional<CalendarMeeting> find(const QString& id) const;

signals:
    void changed();

private:
    QPointer<CalendarServicing> m_service;
    std::optional<CalendarMeeting> m_next;
    std::vector<CalendarMeeting> m_upcoming;
    std::vector<CalendarMeeting> m_invitations;
    QSet<QString> m_newIDs;
    QSet<QString> m_dismissed;
    bool m_access = false;
};
