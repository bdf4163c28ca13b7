#pragma once
// The client of the primary Google calendar: lists the coming events as calendar meetings, inserts an event
// with a Meet conference and invitations, deletes an event, and turns error replies into one sentence. Keeps
// no state and writes no log; callers log and show its failures.
//
// Thread rule: main thread only; coroutines resume on the main thread.
#include "calendar/CalendarMeeting.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class GoogleAuth;

class GoogleCalendarService {
public:
    explicit GoogleCalendarService(GoogleAuth& auth) : m_auth(auth) {}

    struct Inserted {
        std::optional<QString> id;
        std::optional<QString> meetURL;
    };

    // The events from 15 minutes ago to `days` ahead, at most `limit`, in start order; an empty list without a
    // request when the calendar scope was not granted.
    QCoro::Task<std::vector<CalendarMeeting>> upcomingEvents(double days, int limit);
    // One request id across the retry, so a retried insert never makes two events.
    QCoro::Task<Inserted> insertEvent(QString title, QDateTime start, QDateTime end, QStringList attendees);
    // An event that is already gone (404) counts as deleted.
    QCoro::Task<> deleteEvent(QString id);

    // The reply records, exposed for their tests.
    static std::optional<CalendarMeeting> asMeeting(const QJsonObject& event);
    static std::optional<QDateTime> date(const std::optional<QJsonObject>& when);
    static RSVPStatus status(const std::optional<QString>& responseStatus, bool isAttendee);
    static std::optional<QString> meetURL(const QJsonObject& insertReply);
    static QJsonObject payload(const QString& title, const QDateTime& start, const QDateTime& end,
                               const QStringList& attendees, const std::optional<QString>& notes, bool withMeetLink);
    static QString readableError(const QByteArray& body, int status);

private:
    GoogleAuth& m_auth;
};
