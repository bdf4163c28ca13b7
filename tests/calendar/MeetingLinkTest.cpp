#include "calendar/MeetingLink.h"

#include <gtest/gtest.h>

namespace {
std::optional<QString> text(const char* t) { return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt; }
QString linkText(const std::optional<QUrl>& url) { return url ? url->toString() : QStringLiteral("<none>"); }
} // namespace

TEST(MeetingLinkTest, FirstMatchByServiceOrder)
{
    struct Case { const char* text; const char* link; };
    for (const Case& c : {
             Case{"https://meet.google.com/abc-defg-hij", "https://meet.google.com/abc-defg-hij"},
             Case{"HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ", "https://meet.google.com/ABC-DEFG-HIJ"},
             Case{"see https://meet.google.com/meet/abc-defg-hij?x=1 now", "https://meet.google.com/meet/abc-defg-hij"},
             // The service order decides, not the place in the text.
             Case{"Zoom: https://us02web.zoom.us/j/123\nor https://meet.google.com/abc-defg-hij",
                  "https://meet.google.com/abc-defg-hij"},
             Case{"<a href=\"https://acme.zoom.us/j/987?pwd=x1\">join</a>", "https://acme.zoom.us/j/987?pwd=x1"},
             Case{"https://acme.zoom.us/j/987?pwd=x1<br>", "https://acme.zoom.us/j/987?pwd=x1"},
             Case{"https://zoom.us/my/room", nullptr}, // no "/j/" path
             Case{"https://teams.microsoft.com/l/meetup-join/19_meeting_x/0?context=abc\"",
                  "https://teams.microsoft.com/l/meetup-join/19_meeting_x/0?context=abc"},
             Case{"https://calendly.com/events/abc/google_meet", "https://calendly.com/events/abc/google_meet"},
             Case{"https://app.cal.com/video/xyz", "https://app.cal.com/video/xyz"},
             Case{"https://cal.com/video/xyz", "https://cal.com/video/xyz"},
             Case{"https://team.whereby.com/room", "https://team.whereby.com/room"},
             Case{"https://acme.webex.com/meet/ana", "https://acme.webex.com/meet/ana"},
             Case{"https://meet.jit.si/SomeRoom", "https://meet.jit.si/SomeRoom"},
             Case{"https://meet.around.co/r/abc", "https://meet.around.co/r/abc"},
             Case{"http://meet.google.com/abc-defg-hij", nullptr}, // the patterns want https
             Case{"nothing here", nullptr},
         }) {
        EXPECT_EQ(linkText(MeetingLink::firstMatch(QString::fromUtf8(c.text))),
                  c.link ? QString::fromUtf8(c.link) : QStringLiteral("<none>"))
            << c.text;
    }
    EXPECT_EQ(MeetingLink::patterns().size(), 9);
}

TEST(MeetingLinkTest, AServiceHostIsItsDomainOrASubdomainNeverALookAlike)
{
    struct Case { const char* text; const char* link; };
    for (const Case& c : {
             Case{"https://zoom.us/j/123", "https://zoom.us/j/123"},
             Case{"https://us02web.zoom.us/j/123", "https://us02web.zoom.us/j/123"},
             Case{"https://a-b.eu.zoom.us/j/123?pwd=1", "https://a-b.eu.zoom.us/j/123?pwd=1"},
             Case{"https://evilzoom.us/j/123", nullptr},
             Case{"https://evil-zoom.us/j/123", nullptr},
             Case{"https://zoom.us.evil.io/j/123", nullptr},
             Case{"https://evil.io/zoom.us/j/123", nullptr},
             Case{"https://whereby.com/room", "https://whereby.com/room"},
             Case{"https://team.whereby.com/room", "https://team.whereby.com/room"},
             Case{"https://notwhereby.com/room", nullptr},
             Case{"https://x.notwhereby.com/room", nullptr},
             Case{"https://webex.com/meet/ana", "https://webex.com/meet/ana"},
             Case{"https://acme.my.webex.com/meet/ana", "https://acme.my.webex.com/meet/ana"},
             Case{"https://fakewebex.com/meet/ana", nullptr},
             Case{"https://webex.com.evil.io/meet/ana", nullptr},
             Case{"https://meet.google.com.evil.io/abc-defg-hij", nullptr},
             Case{"https://evilmeet.jit.si/Room", nullptr},
             Case{"https://evilcal.com/video/xyz", nullptr},
             // A look-alike first does not hide the real link after it.
             Case{"https://evilzoom.us/j/1 or https://acme.zoom.us/j/2", "https://acme.zoom.us/j/2"},
         }) {
        EXPECT_EQ(linkText(MeetingLink::firstMatch(QString::fromUtf8(c.text))),
                  c.link ? QString::fromUtf8(c.link) : QStringLiteral("<none>"))
            << c.text;
    }
}

TEST(MeetingLinkTest, EventFieldsInOrder)
{
    struct Case { const char* url; const char* notes; const char* location; const char* link; };
    for (const Case& c : {
             // The event's own address is kept whole, tracking query included.
             Case{"https://teams.microsoft.com/l/meetup-join/abc?utm_source=x", nullptr, nullptr,
                  "https://teams.microsoft.com/l/meetup-join/abc?utm_source=x"},
             Case{"https://acme.example/about", "Join: https://acme.zoom.us/j/42", nullptr, "https://acme.zoom.us/j/42"},
             Case{"", "https://zoom.us/webinar/1", "https://meet.jit.si/Room", "https://meet.jit.si/Room"},
             Case{nullptr, "", "Room 4", nullptr},
             // A field the sender wrote stands whole only as https on the matched host; else the match is used.
             Case{"file:///tmp/x?https://meet.google.com/abc-defg-hij", nullptr, nullptr,
                  "https://meet.google.com/abc-defg-hij"},
             Case{"mivo-evil://run?https://acme.zoom.us/j/42", nullptr, nullptr, "https://acme.zoom.us/j/42"},
             Case{"https://evil.example/?next=https://meet.google.com/abc-defg-hij", nullptr, nullptr,
                  "https://meet.google.com/abc-defg-hij"},
         }) {
        const MeetingLink::EventTexts event{text(c.url), text(c.notes), text(c.location)};
        EXPECT_EQ(linkText(MeetingLink::find(event)), c.link ? QString::fromUtf8(c.link) : QStringLiteral("<none>"))
            << c.url << " " << c.notes;
    }
}

TEST(MeetingLinkTest, MeetCode)
{
    EXPECT_EQ(MeetingLink::meetCode(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=1")),
              QStringLiteral("abc-defg-hij"));
    EXPECT_EQ(MeetingLink::meetCode(QStringLiteral("https://meet.google.com/ABC-DEFG-HIJ")), std::nullopt);
    EXPECT_EQ(MeetingLink::meetCode(QStringLiteral("xxabc-defg-hijkl")), QStringLiteral("abc-defg-hij"));
    EXPECT_EQ(MeetingLink::meetCode(QStringLiteral("https://zoom.us/j/123")), std::nullopt);
}

TEST(BookingToolTest, Detect)
{
    struct Case { std::vector<std::optional<QString>> texts; const char* name; };
    for (const Case& c : {
             Case{{text("Booked at https://calendly.com/ana")}, "Calendly"},
             Case{{text("https://APP.CAL.COM/booking/1")}, "Cal.com"},
             Case{{text("Manage: https://cal.com/reschedule/abc")}, "Cal.com"},
             Case{{text("https://ana.squarespacescheduling.com/x")}, "Acuity"},
             Case{{text("https://acuityscheduling.com/x")}, "Acuity"},
             Case{{std::nullopt, text("https://bookings.zoho.eu/portal")}, "Zoho Bookings"},
             Case{{text("scheduler.zoom.us/ana")}, "Zoom Scheduler"},
             Case{{text("see cronofy.com/booking/1")}, "Cronofy"},
             Case{{text("cronofy.com/other")}, nullptr},
             Case{{std::nullopt, std::nullopt}, nullptr},
             Case{{text(""), text("")}, nullptr},
             // Halves of a fragment do not match across the joining line feed.
             Case{{text("notes calend"), text("ly.com")}, nullptr},
         }) {
        const std::optional<QString> found = BookingTool::detect(c.texts);
        EXPECT_EQ(found.value_or(QStringLiteral("<none>")), c.name ? QString::fromUtf8(c.name) : QStringLiteral("<none>"));
    }
    EXPECT_EQ(BookingTool::signatures().size(), 18u);
}
