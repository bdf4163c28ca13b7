#pragma once
#include "calendar/CalendarMeeting.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

class CalendarModel;
class CalendarServicing;

// The calendar state the main window and the menu-bar item show: the next meeting, the upcoming meetings, the
// invitations with the ids first seen in this run, whether calendar access is granted and the menu-bar
// countdown. Follows the calendar service's calendar model when it has one (the application): its state is
// copied in at every change and acknowledging or hiding an invitation goes to it. A service without a model
// gives only its next meeting; the preview fixtures and tests set every field directly, and then hiding an
// invitation keeps it hidden for the life of the feed.
//
// Thread rule: main thread only.
class CalendarFeed : public QObject {
    Q_OBJECT
public:
    explicit CalendarFeed(QObject* parent = nullptr);
    // Follows `service`'s calendar model, or its next meeting while it has none (not owned; may go away first).
    void follow(CalendarServicing* service);
    // The followed calendar model; none for a service without one and for a feed set by hand.
    [[nodiscard]] CalendarModel* model() const;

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
    // The desktop's calendars are still opening: the meetings above may be missing some.
    [[nodiscard]] bool calendarOpening() const { return m_opening; }
    void setCalendarOpening(bool opening);
    // The menu-bar countdown at `now`: the calendar model's when one is followed, else worked out from the next
    // meeting.
    [[nodiscard]] std::optional<QString> countdown(const QDateTime& now) const;

    // Both go to the followed calendar model when there is one.
    // The id leaves the new set.
    void acknowledge(const QString& id);
    // The invitation leaves the list for good.
    void dismissInvitation(const QString& id);
    [[nodiscard]] std::optional<CalendarMeeting> find(const QString& id) const;

signals:
    void changed();

private:
    void followModel();
    void readCalendar();
    void readInvitations();
    void readCountdown();

    QPointer<CalendarServicing> m_service;
    QPointer<CalendarModel> m_model;
    std::optional<QString> m_countdown;
    std::optional<CalendarMeeting> m_next;
    std::vector<CalendarMeeting> m_upcoming;
    std::vector<CalendarMeeting> m_invitations;
    QSet<QString> m_newIDs;
    QSet<QString> m_dismissed;
    bool m_access = false;
    bool m_opening = false;
};
