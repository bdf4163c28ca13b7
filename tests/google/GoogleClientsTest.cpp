/*
 * Drives the Meet, Calendar and People clients against the fake server and checks both what they
 * send and what they make of the replies. The fixture starts signed in with a warm access token,
 * so a token request shows up only when a client had its token refused. Replies in "standing"
 * answer again and again, while scripted ones are used up first, one for each request and in the
 * order they were queued. Warm links, warm-ups and the disabled state carry over from one step to
 * the next, so the steps of a test cannot be moved around freely.
 */
#include "Await.h"
#include "FakeGoogle.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "google/GoogleCalendarService.h"
#include "google/GooglePeopleService.h"
#include "google/MeetService.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Gives the failure of a task as text, or a marker when there is none. MivoError is tried first,
// so that its message() is compared and not its what().
template <typename T>
QString errorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const MivoError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}
// Signed in with a warm access token and the given scopes.
struct Signed : AuthFixture {
    // An empty scope list gives a user who is signed in but has granted nothing, which the
    // calendar test uses.
    explicit Signed(FakeGoogleServer& server, const QStringList& scopes = {"/auth/calendar.events", "/auth/contacts.readonly"})
        : AuthFixture(server)
    {
        // The refresh token is needed even though the access token is warm: after a 401 the client
        // has to be able to fetch a new one.
        storeRefreshToken();
        grant(scopes);
        // An hour lies well beyond the 60 second edge, so no refresh happens until a client drops
        // this token.
        auth->setAccessTokenForTesting(QStringLiteral("warm"), QDateTime::currentDateTime().addSecs(3600));
    }
};
QByteArray json(const char* text) { return QByteArray(text); }
const QString saved = QStringLiteral("/v1/people:searchContacts");
const QString other = QStringLiteral("/v1/otherContacts:search");
// Seconds in a day, used for the length of the calendar window.
constexpr double day = 86400;
} // namespace

TEST(MeetService, WarmLinkRulesSharedRequestAndTheSingleRetry)
{
    FakeGoogleServer server;
    Signed f(server);
    MeetService meet(*f.auth);

    // Two callers at once share one space request; the background prewarm makes the next link.
    QString first, second;
    // A coroutine that stores its result through a pointer, so two calls can be open at once;
    // awaiting them one after the other would never share a request.
    const auto ask = [](MeetService* m, QString* out) -> QCoro::Task<> {
        const QString link = co_await m->createMeeting();
        *out = link;
    };
    ask(&meet, &first);
    // Starts while the first call still waits for the server, so it joins that request instead of
    // sending its own.
    ask(&meet, &second);
    ASSERT_TRUE(spinUntil([&] { return !first.isEmpty() && !second.isEmpty(); }));
    EXPECT_EQ(first, QStringLiteral("https://meet.example/abc-defg-hij"));
    EXPECT_EQ(second, first);
    // The prewarm runs on after both callers have their link. Counting before it has stored its
    // result could see one request or two.
    ASSERT_TRUE(spinUntil([&] { return WarmLinkCache::peek(f.defaults).has_value(); }));
    EXPECT_EQ(server.count("/v2/spaces"), 2) << "one request plus the prewarm";
    EXPECT_EQ(server.to("/v2/spaces")[0].body, "{}");

    // A stored warm link is handed out once, then replaced in the background.
    WarmLinkCache::store(f.defaults, QStringLiteral("https://meet.example/warm-link"));
    // Changed before the call, so that the link fetched in the background can be told apart from
    // the stored one that is handed out.
    server.standing["/v2/spaces"] = {200, R"({"meetingCode":"new-code-xyz"})"};
    EXPECT_EQ(await(meet.createMeeting()), QStringLiteral("https://meet.example/warm-link"));
    ASSERT_TRUE(spinUntil([&] { return WarmLinkCache::peek(f.defaults).has_value(); }));
    // The reply has a meeting code but no address, so the link is built from the base: "/meet/"
    // and then the code.
    EXPECT_EQ(*WarmLinkCache::peek(f.defaults), server.base().toString() + QStringLiteral("/meet/new-code-xyz"));

    // 401 then 200: one refresh, the new link; 401 then 403: the second reply's message.
    server.script("/v2/spaces", {401, "{}"});
    server.script("/v2/spaces", {200, R"({"meetingUri":"https://meet.example/after-refresh"})"});
    EXPECT_EQ(await(meet.createSpace()), QStringLiteral("https://meet.example/after-refresh"));
    // The 401 led to exactly one refresh; all the calls before it used the warm token.
    EXPECT_EQ(server.count("/token"), 1);
    server.script("/v2/spaces", {401, "{}"});
    server.script("/v2/spaces", {403, R"({"error":{"message":"Meet is off for this account."}})"});
    // The request is repeated once only. The 403 is the answer to that repeat, so its message is
    // shown and no third try follows.
    EXPECT_EQ(errorOf(meet.createSpace()), QStringLiteral("Meet is off for this account."));
    // An empty message is treated like a missing one and gives way to the sentence with the
    // status.
    server.script("/v2/spaces", {500, R"({"error":{"message":""}})"});
    EXPECT_EQ(errorOf(meet.createSpace()), QStringLiteral("Google Meet returned 500."));
    // An empty code is no code: without this rule the client would hand out a link that ends in
    // "/meet/".
    server.script("/v2/spaces", {200, R"({"meetingCode":""})"});
    EXPECT_EQ(errorOf(meet.createSpace()), QStringLiteral("Google Meet did not return a meeting URL."));
}

TEST(MeetService, WarmLinkExpiresAfterSevenDaysAndBadDataStays)
{
    MemoryUserDefaults defaults;
    VirtualTimeSource clock;
    // The shared clock is global and points at a local object, so it has to be reset before the
    // test returns. The checks in between are not fatal, so the reset at the end is reached even
    // when one fails.
    TimeSource::setShared(&clock);
    WarmLinkCache::store(defaults, QStringLiteral("https://meet.example/a"));
    // 604,800 seconds are exactly seven days, and a link of that age still counts. One second more
    // and it is expired.
    clock.setNow(clock.now().addSecs(604'800));
    EXPECT_EQ(WarmLinkCache::peek(defaults), QStringLiteral("https://meet.example/a"));
    clock.setNow(clock.now().addSecs(1));
    EXPECT_FALSE(WarmLinkCache::peek(defaults));
    // The look itself deletes an expired link, so peek is not a pure read.
    EXPECT_FALSE(defaults.contains("mivo.warmLink"));
    defaults.setValue("mivo.warmLink", QByteArray("not json"));
    EXPECT_FALSE(WarmLinkCache::peek(defaults));
    EXPECT_TRUE(defaults.contains("mivo.warmLink"));
    TimeSource::setShared(nullptr);
}

TEST(GoogleCalendar, ListRequestScopeAndEventMapping)
{
    FakeGoogleServer server;
    {
        // The block keeps this user without scopes apart from the one used for the rest of the
        // test.
        Signed f(server, {});
        EXPECT_TRUE(await(GoogleCalendarService(*f.auth).upcomingEvents(31, 250)).empty());
        EXPECT_TRUE(server.requests.empty()) << "without the calendar scope nothing is asked";
    }
    Signed f(server);
    GoogleCalendarService calendar(*f.auth);
    // Only e1 and e3 survive. e2 is cancelled, e4 has a dateTime that cannot be read and does not
    // fall back to its date, e5 has no end, and the last entry has no id.
    server.standing["/calendar/v3/calendars/primary/events"] = {200, json(R"({"items":[
      {"id":"e1","summary":"Plan","start":{"dateTime":"2026-03-02T09:15:00Z"},"end":{"dateTime":"2026-03-02T10:00:00.250+01:00"},
       "hangoutLink":"https://meet.google.com/abc-defg-hij","description":"https://zoom.us/j/123",
       "attendees":[{"email":"Me@Example.com","self":true,"responseStatus":"maybe"},{"email":"Bob@Example.com","displayName":"Bob"},
                    {"email":"room@resource.example","resource":true},{"displayName":"Walk-in"},{}],
       "organizer":{"email":"Bob@Example.com","displayName":"Bob"}},
      {"id":"e2","status":"cancelled","start":{"date":"2026-03-02"},"end":{"date":"2026-03-03"}},
      {"id":"e3","start":{"date":"2026-03-02"},"end":{"date":"2026-03-05"},"summary":"","organizer":{"email":"me@example.com","self":true},
       "location":"https://zoom.us/j/555"},
      {"id":"e4","start":{"dateTime":"2026-03-02 nope","date":"2026-03-02"},"end":{"date":"2026-03-03"}},
      {"id":"e5","start":{"dateTime":"2026-03-02T09:00:00Z"}},
      {"start":{"dateTime":"2026-03-02T09:00:00Z"},"end":{"dateTime":"2026-03-02T09:30:00Z"}}
    ]})")};
    const std::vector<CalendarMeeting> meetings = await(calendar.upcomingEvents(31, 250));
    ASSERT_EQ(meetings.size(), 2u);
    const CalendarMeeting& plan = meetings[0];
    EXPECT_EQ(plan.id, QStringLiteral("e1"));
    EXPECT_EQ(plan.start, QDateTime(QDate(2026, 3, 2), QTime(9, 15), Qt::UTC));
    // 10:00:00.250 at +01:00 is 09:00:00.250 UTC. That lies before the start, and the mapping
    // passes it on unchanged.
    EXPECT_EQ(plan.end.toMSecsSinceEpoch(), QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(plan.joinURL, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"))) << "hangoutLink wins";
    // Two of five remain: the user's own entry, the room and the empty entry are left out.
    ASSERT_EQ(plan.attendees.size(), 2u);
    EXPECT_EQ(plan.attendees[0], (Attendee{QStringLiteral("Bob"), QStringLiteral("bob@example.com")}));
    EXPECT_EQ(plan.attendees[1], (Attendee{QStringLiteral("Walk-in"), QString()}));
    // "maybe" is not a status the mapping knows, so it counts as not answered yet.
    EXPECT_EQ(plan.myStatus, RSVPStatus::pending);
    EXPECT_EQ(plan.organizer, (Attendee{QStringLiteral("Bob"), QStringLiteral("bob@example.com")}));
    EXPECT_FALSE(plan.isAllDay);
    EXPECT_EQ(plan.source, CalendarMeetingSource::google);

    const CalendarMeeting& days = meetings[1];
    EXPECT_TRUE(days.isAllDay);
    EXPECT_EQ(days.title, QString()) << "an empty summary stays empty";
    // All-day dates become midnight in local time, not in UTC. The end date is taken as it stands,
    // so 2 March to 5 March covers three days.
    EXPECT_EQ(days.start, QDate(2026, 3, 2).startOfDay());
    EXPECT_EQ(days.end, QDate(2026, 3, 5).startOfDay());
    EXPECT_FALSE(days.organizer) << "the user's own organizer entry";
    // This event has no attendee list and so no entry for the user, which gives none and not
    // pending.
    EXPECT_EQ(days.myStatus, RSVPStatus::none);
    // There is no hangoutLink here, so the link is found in the location.
    EXPECT_EQ(days.joinURL, QUrl(QStringLiteral("https://zoom.us/j/555")));

    const auto list = server.to("/calendar/v3/calendars/primary/events");
    ASSERT_EQ(list.size(), 1u);
    QStringList names;
    for (const auto& [k, v] : QUrlQuery(list[0].query).queryItems())
        names << k;
    EXPECT_EQ(names, (QStringList{"timeMin", "timeMax", "singleEvents", "orderBy", "maxResults"}));
    const QDateTime low = QDateTime::fromString(list[0].item("timeMin"), Qt::ISODate);
    const QDateTime high = QDateTime::fromString(list[0].item("timeMax"), Qt::ISODate);
    EXPECT_TRUE(list[0].item("timeMin").endsWith('Z'));
    // The window is 15 minutes longer than the 31 days asked for: 900 + 31 * 86400 = 2,679,300
    // seconds.
    EXPECT_EQ(low.secsTo(high), qint64(900 + 31 * day));
    EXPECT_EQ(list[0].item("maxResults"), QStringLiteral("250"));
    EXPECT_EQ(list[0].headers.at("authorization"), "Bearer warm");

    // The second argument decides first: when it is false the result is none, whatever the status
    // says. When it is true, a missing status means pending.
    EXPECT_EQ(GoogleCalendarService::status(QStringLiteral("accepted"), true), RSVPStatus::accepted);
    EXPECT_EQ(GoogleCalendarService::status(std::nullopt, true), RSVPStatus::pending);
    EXPECT_EQ(GoogleCalendarService::status(QStringLiteral("declined"), false), RSVPStatus::none);

    // A number as the id fails the whole list, while a missing id above only dropped its own
    // entry.
    server.standing["/calendar/v3/calendars/primary/events"] = {200, R"({"items":[{"id":5}]})"};
    EXPECT_EQ(errorOf(calendar.upcomingEvents(31, 250)),
              QStringLiteral("The data couldn't be read because it isn't in the correct format."));
}

TEST(GoogleCalendar, InsertKeepsItsRequestIdDeleteTakes404AndErrorSentences)
{
    FakeGoogleServer server;
    Signed f(server);
    GoogleCalendarService calendar(*f.auth);
    const QString path = QStringLiteral("/calendar/v3/calendars/primary/events");
    // The first post is refused and the second succeeds, so one insert leaves two recorded
    // requests to compare.
    server.script(path, {403, R"({"error":{"message":"Token scope."}})"});
    server.script(path, {200, R"({"id":"new","conferenceData":{"entryPoints":[{"entryPointType":"phone","uri":"tel:1"},{"entryPointType":"video","uri":"https://meet.google.com/x-y-z"}]}})"});
    const QDateTime start = QDateTime::currentDateTime();
    const auto inserted = await(calendar.insertEvent(QStringLiteral("Sync"), start, start.addSecs(1800), {"a@example.com"}));
    EXPECT_EQ(inserted.id, QStringLiteral("new"));
    // The phone entry comes first in the reply, so the link must be chosen by its type and not by
    // its position.
    EXPECT_EQ(inserted.meetURL, QStringLiteral("https://meet.google.com/x-y-z"));
    const auto posts = server.to(path);
    ASSERT_EQ(posts.size(), 2u);
    const auto requestId = [](const FakeGoogleServer::Request& r) {
        return QJsonDocument::fromJson(r.body).object()["conferenceData"].toObject()["createRequest"].toObject()["requestId"].toString();
    };
    // The repeat carries the same request id, by which Google recognises the conference request as
    // one it already has. A new id could create a second conference.
    EXPECT_EQ(requestId(posts[0]), requestId(posts[1]));
    // Compared with its own upper-case form, which shows that the id is sent without lower-case
    // letters.
    EXPECT_EQ(requestId(posts[0]), requestId(posts[0]).toUpper());
    EXPECT_EQ(posts[0].item("sendUpdates"), QStringLiteral("all"));
    EXPECT_EQ(posts[0].item("conferenceDataVersion"), QStringLiteral("1"));
    const QJsonObject body = QJsonDocument::fromJson(posts[1].body).object();
    EXPECT_EQ(body["attendees"].toArray()[0].toObject()["email"].toString(), QStringLiteral("a@example.com"));
    EXPECT_TRUE(body["reminders"].toObject()["useDefault"].toBool());
    // No description was given, so the key is left out altogether and not sent empty.
    EXPECT_FALSE(body.contains("description"));
    EXPECT_EQ(server.count("/token"), 1) << "the 403 cleared the token, the retry refreshed it";

    // The slash in "ev/1" has to arrive as %2F; unencoded it would split the id into two path
    // segments. A 404 counts as success, since the event is gone either way.
    server.script(path + "/ev%2F1", {404, "{}"});
    EXPECT_EQ(errorOf(calendar.deleteEvent(QStringLiteral("ev/1"))), QStringLiteral("<no error>"));
    EXPECT_EQ(server.to(path + "/ev%2F1")[0].method, "DELETE");
    server.script(path + "/e2", {401, "{}"});
    // The second 401 ends the call. Its body is not JSON, so the sentence falls back to the
    // status.
    server.script(path + "/e2", {401, "<html>"});
    EXPECT_EQ(errorOf(calendar.deleteEvent(QStringLiteral("e2"))), QStringLiteral("Google Calendar returned 401."));
    // Refused before any address is built, because an empty id would leave the address of the
    // whole event list.
    EXPECT_EQ(errorOf(calendar.deleteEvent(QString())), QStringLiteral("This Google Calendar event has no identifier."));

    struct Case {
        int status;
        const char* body;
        QString sentence;
    };
    const QString off = QStringLiteral("The Google Calendar API is switched off for this app's Cloud project. Enable it "
                                       "in the Google Cloud console, wait a minute, then try again.");
    // The reconnect hint needs both the insufficientPermissions reason and a 403; with a 400 the
    // bare message stands. The switched-off sentence is chosen by the accessNotConfigured reason,
    // even with a 400, or by the wording of the message when no reason is given.
    const Case cases[] = {
        {403, R"({"error":{"message":"No.","errors":[{"reason":"insufficientPermissions"}]}})",
         "No. — reconnect Google to allow calendar access."},
        {400, R"({"error":{"message":"No.","errors":[{"reason":"insufficientPermissions"}]}})", "No."},
        {500, "not json", "Google Calendar returned 500."},
        {404, R"({"error":{"message":"","errors":[]}})", "Google Calendar returned 404."},
        {400, R"({"error":{"message":"x","errors":[{"reason":"accessNotConfigured"}]}})", off},
        {403, R"({"error":{"message":"API has not been used in project 12 before"}})", off},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoogleCalendarService::readableError(c.body, c.status), c.sentence) << c.body;
}

TEST(GooglePeople, SearchEncodingFallbackWarmUpAndDisabling)
{
    FakeGoogleServer server;
    Signed f(server);
    GooglePeopleService people(*f.auth);
    // Takes out the wait that belongs to the warm-up, so that the test does not have to sit
    // through it.
    people.setWarmUpPauseMs(0);
    // One character is too short to search for, so not even the warm-up is sent.
    EXPECT_TRUE(await(people.searchPeople(QStringLiteral("a"), 5)).empty());
    EXPECT_TRUE(server.requests.empty());

    // The first person has two addresses and becomes two results. The second has no name, and the
    // entries without an address are skipped.
    server.standing[saved] = {200, R"({"results":[{"person":{"names":[{"displayName":"Ann"}],"emailAddresses":[{"value":"Ann@X.com"},{"value":"ann2@x.com"}]}},
                                                  {"person":{"emailAddresses":[{"value":"nameless@x.com"},{}]}},{}]})"};
    server.standing[other] = {200, R"({"results":[{"person":{"names":[{"displayName":"Other Ann"}],"emailAddresses":[{"value":"ann@x.com"},{"value":"o@x.com"}]}}]})"};
    const std::vector<Attendee> found = await(people.searchPeople(QStringLiteral("A+n&n=é"), 4));
    EXPECT_EQ(found, (std::vector<Attendee>{{QStringLiteral("Ann"), "ann@x.com"}, {QStringLiteral("Ann"), "ann2@x.com"},
                                            {std::nullopt, "nameless@x.com"}, {QStringLiteral("Other Ann"), "o@x.com"}}));
    // Warm-up: both lists once with an empty query; then the search itself, fully encoded and lower-cased.
    ASSERT_EQ(server.requests.size(), 4u);
    EXPECT_EQ(server.requests[0].query, QStringLiteral("query=&readMask=emailAddresses&pageSize=10"));
    EXPECT_EQ(server.requests[1].path, other);
    // "+" becomes %2B, "&" becomes %26 and "=" becomes %3D, so none of them can end the value
    // early. The "é" is sent as its two UTF-8 bytes.
    EXPECT_EQ(server.requests[2].query, QStringLiteral("query=a%2Bn%26n%3D%C3%A9&readMask=names%2CemailAddresses&pageSize=10"));

    const size_t before = server.requests.size();
    // The saved contacts yield exactly three addresses, which fills the limit of 3.
    EXPECT_EQ(await(people.searchPeople(QStringLiteral("an"), 3)).size(), 3u);
    EXPECT_EQ(server.requests.size(), before + 1) << "enough from saved contacts: no other-contacts search, no new warm-up";

    // The status inside the error body is what marks the API as disabled; there is no message here
    // to go by.
    server.script(saved, {403, "{ \"error\": {\n \"status\": \"PERMISSION_DENIED\" } }"});
    const size_t beforeDisabled = server.requests.size();
    EXPECT_TRUE(await(people.searchPeople(QStringLiteral("an"), 5)).empty()) << "other contacts are not asked once disabled";
    EXPECT_EQ(people.disabledReason(), QStringLiteral("Google's People API is not enabled for this project"));
    EXPECT_TRUE(await(people.searchPeople(QStringLiteral("an"), 5)).empty());
    EXPECT_EQ(await(people.photoURL(QStringLiteral("ann@x.com"))), (GooglePeopleService::PhotoAnswer{}));
    // Of the two searches and the photo look-up only the first search reached the server, and its
    // 403 stopped the others.
    EXPECT_EQ(server.requests.size(), beforeDisabled + 1) << "nothing more is asked once disabled";
}

TEST(GooglePeople, PhotoLookupAndPictureChoice)
{
    FakeGoogleServer server;
    Signed f(server);
    GooglePeopleService people(*f.auth);
    people.setWarmUpPauseMs(0);

    // The warm-up fails (a 500, and no other contacts): this look-up goes on, the next one warms up again.
    server.script(saved, {500, QByteArray(2000, 'x')});
    // The address looked up is the person's second one and written in another case. The default
    // picture comes first in the list and has to be passed over for the person's own.
    server.standing[saved] = {200, R"({"results":[{"person":{"emailAddresses":[{"value":"z@x.com"},{"value":"Ann@X.com"}],
                                       "photos":[{"url":"https://p.example/default","default":true},{"url":"https://p.example/own"}]}}]})"};
    const auto answer = await(people.photoURL(QStringLiteral("ANN@x.com")));
    // "=s256-c" is added to an address that has no size of its own. The true says that the look-up
    // got an answer.
    EXPECT_EQ(answer, (GooglePeopleService::PhotoAnswer{QUrl(QStringLiteral("https://p.example/own=s256-c")), true}));
    EXPECT_EQ(server.count(saved), 2) << "the failed warm-up, then the look-up";
    // The single request is the warm-up's; the saved contacts had the person, so the other list
    // was not searched.
    EXPECT_EQ(server.count(other), 1);

    server.standing[saved] = {500, "down"};
    server.standing[other] = {200, R"({"results":[]})"};
    // One list is down, but the other answered that it has nobody, so "no picture" is a real
    // answer.
    EXPECT_EQ(await(people.photoURL(QStringLiteral("b@x.com"))), (GooglePeopleService::PhotoAnswer{std::nullopt, true}));
    // Two from the first look-up, then one for the repeated warm-up and one for this look-up.
    EXPECT_EQ(server.count(saved), 4) << "a second warm-up after the failed one";
    server.standing[other] = {500, "down"};
    // Both lists failed, so the false tells the caller that nothing is known, as opposed to there
    // being no picture.
    EXPECT_EQ(await(people.photoURL(QStringLiteral("b@x.com"))), (GooglePeopleService::PhotoAnswer{std::nullopt, false}));

    const auto person = [](const char* json) { return std::vector<QJsonObject>{QJsonDocument::fromJson(json).object()}; };
    // An address that already ends in a size keeps it; a second suffix is not added.
    EXPECT_EQ(GooglePeopleService::photo("a@x.com", person(R"({"person":{"emailAddresses":[{"value":"a@x.com"}],"photos":[{"url":"https://p/x=s100"}]}})")),
              QUrl(QStringLiteral("https://p/x=s100")));
    // A default picture is not used even when it is the only one.
    EXPECT_FALSE(GooglePeopleService::photo("a@x.com", person(R"({"person":{"emailAddresses":[{"value":"a@x.com"}],"photos":[{"url":"u","default":true}]}})")));
    // A result whose addresses do not include the one asked for is ignored, since a search may
    // return other people as well.
    EXPECT_FALSE(GooglePeopleService::photo("b@x.com", person(R"({"person":{"emailAddresses":[{"value":"a@x.com"}],"photos":[{"url":"https://p/x"}]}})")));

}
