/*
 * Lists, creates and deletes events in Google Calendar and turns Google's JSON into the
 * application's meetings. Requests go through GoogleAuth::send(), which adds the access token and
 * repeats a request once for the statuses named by the caller. Listing passes each event that is
 * not cancelled to asMeeting(), which relies on date() and status(); creating builds its body with
 * payload() and reads the link back with meetURL(). Replies with a failing status become a
 * MivoError whose sentence comes from readableError().
 */
#include "google/GoogleCalendarService.h"

#include "calendar/MeetingLink.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "google/GoogleAuth.h"
#include "google/GoogleHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

using namespace GoogleHttp;

namespace {
// Gives the moment with a trailing "Z": 11:00 at two hours ahead of UTC becomes 09:00:00Z.
QString utc(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODate); }

QJsonObject boundary(const QDateTime& moment)
{
    // Qt writes local time without an offset, so the moment is converted to a fixed offset first.
    // The offset is the one in force at that moment: 14:30 in Berlin ends in +02:00 in summer and
    // +01:00 in winter. The zone name is sent beside it.
    const QDateTime local = moment.toLocalTime();
    const QDateTime withOffset = local.toOffsetFromUtc(local.offsetFromUtc());
    QJsonObject o;
    o.insert(QStringLiteral("dateTime"), withOffset.toString(Qt::ISODate));
    o.insert(QStringLiteral("timeZone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    return o;
}

std::optional<Attendee> attendeeOf(const QJsonObject& person)
{
    const auto email = text(person, "email");
    const auto name = text(person, "displayName");
    // The address is lowercased so that the same person compares equal however Google spells it.
    // Someone with only a name is kept with an empty address, and an entry with neither is
    // dropped.
    if (email)
        return Attendee{name, email->toLower()};
    if (name && !name->isEmpty())
        return Attendee{name, QString()};
    return std::nullopt;
}

QUrl eventsURL(GoogleAuth& auth) { return auth.config().calendarEventsEndpoint; }
} // namespace

QCoro::Task<std::vector<CalendarMeeting>> GoogleCalendarService::upcomingEvents(double days, int limit)
{
    // Without the calendar permission the result is an empty list, not an error, and no request is
    // made.
    if (!m_auth.hasScope(GoogleConfig::scope("/auth/calendar.events")))
        co_return std::vector<CalendarMeeting>{};
    const QDateTime now = TimeSource::shared().now();
    // Google compares timeMin with an event's end, so running meetings and those that ended in the
    // last 900 seconds are included. Days may be fractional: 0.5 gives 43,200,000 ms. singleEvents
    // splits recurring events into occurrences, which ordering by start time requires. The limit
    // applies before the filtering below, so fewer meetings may come back.
    const QUrl url = withQuery(eventsURL(m_auth), {{QStringLiteral("timeMin"), utc(now.addSecs(-900))},
                                                   {QStringLiteral("timeMax"), utc(now.addMSecs(qint64(days * 86'400'000.0)))},
                                                   {QStringLiteral("singleEvents"), QStringLiteral("true")},
                                                   {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                                                   {QStringLiteral("maxResults"), QString::number(limit)}});
    // Built before the await: brace-built temporaries inside co_await trip g++ 12.
    const std::vector<int> retryOn{401};
    const Reply reply = co_await m_auth.send(QNetworkRequest(url), QByteArrayLiteral("GET"), QByteArray(), retryOn);
    if (!reply.ok())
        throw MivoError(readableError(reply.body, reply.status));
    const QJsonObject list = object(reply.body);
    std::vector<CalendarMeeting> meetings;
    // The GoogleHttp qualifier is needed because the local variable named list hides the function.
    for (const QJsonObject& event : objects(GoogleHttp::list(list, "items"))) {
        if (text(event, "status") == QStringLiteral("cancelled"))
            continue;
        // An event that cannot be read is left out, so one odd entry does not cost the user the
        // whole list.
        if (auto meeting = asMeeting(event))
            meetings.push_back(std::move(*meeting));
    }
    co_return meetings;
}

std::optional<CalendarMeeting> GoogleCalendarService::asMeeting(const QJsonObject& event)
{
    const auto id = text(event, "id");
    const auto start = date(child(event, "start"));
    const auto end = date(child(event, "end"));
    // An event needs an identifier and two readable times; the remaining fields have a fallback or
    // may be absent.
    if (!id || !start || !end)
        return std::nullopt;
    CalendarMeeting m;
    m.id = *id;
    m.title = text(event, "summary").value_or(QStringLiteral("Untitled"));
    m.start = *start;
    m.end = *end;
    const auto description = text(event, "description");
    const auto location = text(event, "location");
    // Google's own link wins, then a meeting link in the description, then one in the location. A
    // description without a link falls through to the location, and so does a malformed or empty
    // hangoutLink when the description has none.
    if (const auto hangout = text(event, "hangoutLink"); hangout && QUrl(*hangout, QUrl::StrictMode).isValid() &&
                                                         !hangout->isEmpty())
        m.joinURL = QUrl(*hangout);
    else if (const auto inDescription = description ? MeetingLink::firstMatch(*description) : std::nullopt)
        m.joinURL = inDescription;
    else if (location)
        m.joinURL = MeetingLink::firstMatch(*location);
    std::optional<QJsonObject> own;
    for (const QJsonObject& person : objects(GoogleHttp::list(event, "attendees"))) {
        // The user's own entry supplies the reply status and is kept out of the attendee list. If
        // several are marked as self, the first counts.
        if (flag(person, "self").value_or(false)) {
            if (!own)
                own = person;
            continue;
        }
        // Resources are rooms and equipment, not people.
        if (flag(person, "resource").value_or(false))
            continue;
        if (auto a = attendeeOf(person))
            m.attendees.push_back(std::move(*a));
    }
    // The start can be dereferenced because date() above returned a value, which it does only for
    // a start that exists. All-day events carry "date" instead of "dateTime"; a null "dateTime"
    // counts as missing.
    m.isAllDay = !child(event, "start")->contains(QLatin1String("dateTime")) ||
                 child(event, "start")->value(QLatin1String("dateTime")).isNull();
    const auto organizer = child(event, "organizer");
    // The organizer is set only when it is somebody else with an address, so it stays empty for
    // the user's own meetings.
    if (organizer && text(*organizer, "email") && !flag(*organizer, "self").value_or(false))
        m.organizer = Attendee{text(*organizer, "displayName"), text(*organizer, "email")->toLower()};
    m.myStatus = status(own ? text(*own, "responseStatus") : std::nullopt, own.has_value());
    m.notes = description;
    const auto creator = child(event, "creator");
    // Creator and organizer addresses are both passed, even the user's own, unlike the organizer
    // field above.
    m.bookingTool = BookingTool::detect({description, location, creator ? text(*creator, "email") : std::nullopt,
                                         organizer ? text(*organizer, "email") : std::nullopt});
    m.source = CalendarMeetingSource::google;
    return m;
}

std::optional<QDateTime> GoogleCalendarService::date(const std::optional<QJsonObject>& when)
{
    if (!when)
        return std::nullopt;
    // A "dateTime" that is present but unreadable ends in no value; it does not fall back to
    // "date".
    if (const auto dateTime = text(*when, "dateTime")) {
        QDateTime parsed = QDateTime::fromString(*dateTime, Qt::ISODate);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(*dateTime, Qt::ISODateWithMs);
        // A moment needs its zone: a text without one is not an internet date-time.
        if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
            return std::nullopt;
        return parsed;
    }
    if (const auto day = text(*when, "date")) {
        const QDate d = QDate::fromString(*day, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return std::nullopt;
        // An all-day date becomes the first moment of that day in local time. Google's end date is
        // exclusive, so an event covering only the 1st ends at the start of the 2nd.
        return d.startOfDay();
    }
    return std::nullopt;
}

RSVPStatus GoogleCalendarService::status(const std::optional<QString>& responseStatus, bool isAttendee)
{
    // Not being on the guest list is different from not having answered: the first gives none,
    // while a missing or unlisted answer, such as "needsAction", gives pending.
    if (!isAttendee)
        return RSVPStatus::none;
    if (responseStatus == QStringLiteral("accepted"))
        return RSVPStatus::accepted;
    if (responseStatus == QStringLiteral("declined"))
        return RSVPStatus::declined;
    if (responseStatus == QStringLiteral("tentative"))
        return RSVPStatus::tentative;
    return RSVPStatus::pending;
}

QJsonObject GoogleCalendarService::payload(const QString& title, const QDateTime& start, const QDateTime& end,
                                           const QStringList& attendees, const std::optional<QString>& notes,
                                           bool withMeetLink)
{
    QJsonObject body;
    body.insert(QStringLiteral("summary"), title);
    body.insert(QStringLiteral("start"), boundary(start));
    body.insert(QStringLiteral("end"), boundary(end));
    body.insert(QStringLiteral("reminders"), QJsonObject{{QStringLiteral("useDefault"), true}});
    // Empty notes and an empty guest list are left out of the body altogether.
    if (notes && !notes->isEmpty())
        body.insert(QStringLiteral("description"), *notes);
    if (!attendees.isEmpty()) {
        QJsonArray list;
        for (const QString& email : attendees)
            list.append(QJsonObject{{QStringLiteral("email"), email}});
        body.insert(QStringLiteral("attendees"), list);
    }
    if (withMeetLink) {
        // Google uses this identifier to recognize a repeated conference request, so each payload
        // gets a new one.
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        body.insert(QStringLiteral("conferenceData"),
                    QJsonObject{{QStringLiteral("createRequest"),
                                 QJsonObject{{QStringLiteral("requestId"), requestId},
                                             {QStringLiteral("conferenceSolutionKey"),
                                              QJsonObject{{QStringLiteral("type"), QStringLiteral("hangoutsMeet")}}}}}});
    }
    return body;
}

QCoro::Task<GoogleCalendarService::Inserted> GoogleCalendarService::insertEvent(QString title, QDateTime start,
                                                                                QDateTime end, QStringList attendees)
{
    // The body is built once, before sending, so a retry inside send() repeats the same requestId.
    const QByteArray body =
        QJsonDocument(payload(title, start, end, attendees, std::nullopt, true)).toJson(QJsonDocument::Compact);
    // Google ignores conferenceData unless conferenceDataVersion is 1, and sendUpdates=all makes
    // it notify the guests.
    const QUrl url = withQuery(eventsURL(m_auth), {{QStringLiteral("sendUpdates"), QStringLiteral("all")},
                                                   {QStringLiteral("conferenceDataVersion"), QStringLiteral("1")}});
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Unlike listing and deleting, creating also retries after a 403 with a fresh token; a second
    // 403 is reported through readableError().
    const std::vector<int> retryOn{401, 403};
    const Reply reply = co_await m_auth.send(request, QByteArrayLiteral("POST"), body, retryOn);
    if (!reply.ok())
        throw MivoError(readableError(reply.body, reply.status));
    const QJsonObject event = object(reply.body);
    co_return Inserted{text(event, "id"), meetURL(event)};
}

std::optional<QString> GoogleCalendarService::meetURL(const QJsonObject& event)
{
    // The direct link is preferred. Otherwise the first entry point of type "video" decides, so
    // phone entries are passed over; if that entry has no uri, the result is empty.
    if (const auto hangout = text(event, "hangoutLink"); hangout && !hangout->isEmpty())
        return hangout;
    const auto conference = child(event, "conferenceData");
    if (!conference)
        return std::nullopt;
    for (const QJsonObject& entry : objects(GoogleHttp::list(*conference, "entryPoints")))
        if (text(entry, "entryPointType") == QStringLiteral("video"))
            return text(entry, "uri");
    return std::nullopt;
}

QCoro::Task<> GoogleCalendarService::deleteEvent(QString id)
{
    // With an empty identifier the path would end after the slash and name no event.
    if (id.isEmpty())
        throw MivoError(QStringLiteral("This Google Calendar event has no identifier."));
    QUrl url = eventsURL(m_auth);
    // The identifier is already percent-encoded. Strict mode keeps those signs as they are, while
    // the default mode would encode a "%" again as "%25".
    url.setPath(url.path() + QLatin1Char('/') + QString::fromLatin1(encode(id)), QUrl::StrictMode);
    url = withQuery(url, {{QStringLiteral("sendUpdates"), QStringLiteral("all")}});
    const std::vector<int> retryOn{401};
    const Reply reply = co_await m_auth.send(QNetworkRequest(url), QByteArrayLiteral("DELETE"), QByteArray(), retryOn);
    // A 404 means the event is no longer there, which is what the caller wanted, so it counts as
    // success.
    if (reply.ok() || reply.status == 404)
        co_return;
    throw MivoError(readableError(reply.body, reply.status));
}

// Expects Google's envelope: an "error" object with a "message" and a list of "errors", of which
// only the first one's "reason" is used.
QString GoogleCalendarService::readableError(const QByteArray& body, int status)
{
    QString reason;
    std::optional<QString> message;
    try {
        const QJsonObject envelope = object(body);
        if (const auto error = child(envelope, "error")) {
            message = text(*error, "message");
            const std::vector<QJsonObject> errors = objects(GoogleHttp::list(*error, "errors"));
            if (!errors.empty())
                reason = text(errors.front(), "reason").value_or(QString());
        }
    } catch (const DecodingError&) {
        // Clears whatever was read before the failure, so the result rests on the status alone.
        message.reset();
        reason.clear();
    }
    // Either sign is enough, the reason code or the wording of the message. It is tested before
    // the general message so that the user gets the steps to take.
    if (reason == QLatin1String("accessNotConfigured") ||
        (message && message->contains(QLatin1String("has not been used in project"))))
        return QStringLiteral("The Google Calendar API is switched off for this app's Cloud project. Enable it in "
                              "the Google Cloud console, wait a minute, then try again.");
    // An empty message still gets a sentence.
    if (message && !message->isEmpty()) {
        // The hint is added only when the status and the reason both point to missing permission;
        // a 403 with another reason shows Google's message unchanged.
        if (status == 403 && (reason == QLatin1String("insufficientPermissions") || reason == QLatin1String("forbidden")))
            return *message + QStringLiteral(" — reconnect Google to allow calendar access.");
        return *message;
    }
    // Reached when there is no usable message, for example "Google Calendar returned 500."
    return QStringLiteral("Google Calendar returned %1.").arg(status);
}
