/*
 * Checks how the store turns a calendar event into a stored meeting: by making a new row, by
 * taking over a row recorded earlier from the same link, or by adopting a row for the same call at
 * about the same time. Events come from event(), whose defaults share one start, link and pair of
 * people, so a test changes just the part it is about. They then go through existingWorkspace(),
 * the look-up, and workspace(), which also fills in the row's details. Returned pointers are
 * compared to tell an adopted row from a new one. Rows stay in the store within a test, so the
 * order of its calls matters.
 */
#include "LibraryFixture.h"
#include "calendar/CalendarMeeting.h"
#include "base/DateFormat.h"

#include <QRegularExpression>

namespace {

// One fixed day in local time, so that starts compare exactly and differ by the clock time alone.
QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2026, 9, 21), QTime(h, m, s)); }

// Passing std::nullopt as the link leaves joinURL unset. The second attendee has no name, so code
// that names people has to fall back on the address.
CalendarMeeting event(const QString& id, const QString& title = QStringLiteral("Weekly sync"),
                      const std::optional<QString>& link = QStringLiteral("https://meet.google.com/abc-defg-hij"))
{
    CalendarMeeting e;
    e.id = id;
    e.title = title;
    e.start = at(10, 0);
    e.end = at(10, 30);
    if (link)
        e.joinURL = QUrl(*link);
    e.attendees = {Attendee{QStringLiteral("Ana"), QStringLiteral("ana@example.com")},
                   Attendee{std::nullopt, QStringLiteral("bob@example.com")}};
    return e;
}

// Keeps the order of people(), so comparing with a list checks that order too.
QStringList emailsOf(const Meeting* m)
{
    QStringList out;
    for (const Person* p : m->people())
        out.append(p->email());
    return out;
}

// Sorted, so that expectations do not rest on the order of the resources.
QStringList linkNames(const Meeting* m)
{
    QStringList out;
    for (const Resource* r : m->resources())
        if (r->isLink())
            out.append(r->name() + QStringLiteral(" = ") + r->location());
    out.sort();
    return out;
}

class CalendarWorkspaceTest : public LibraryFixture {};

} // namespace

TEST_F(CalendarWorkspaceTest, OpeningAnEventTwiceKeepsOneRecord)
{
    CalendarMeeting e = event(QStringLiteral("E1"));
    Meeting* first = store->workspace(e);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->key(), QStringLiteral("event:E1"));
    EXPECT_EQ(first->source(), QStringLiteral("calendar"));
    EXPECT_EQ(first->calendarEventID(), QStringLiteral("E1"));
    EXPECT_EQ(first->url(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(emailsOf(first), (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("bob@example.com")}));

    // Title, time and link all change and the id alone stays, so getting the first row back shows
    // that the id decides.
    e.title = QStringLiteral("Weekly sync (moved)");
    e.start = at(11, 0);
    e.end = at(11, 30);
    e.joinURL = QUrl(QStringLiteral("https://zoom.us/j/42"));
    Meeting* again = store->workspace(e);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->title(), QStringLiteral("Weekly sync (moved)"));
    EXPECT_EQ(again->startDate(), at(11, 0));
    EXPECT_EQ(again->url(), QStringLiteral("https://meet.google.com/abc-defg-hij")); // a stored link stays
    EXPECT_EQ(store->allMeetings().size(), 1u);

    // A title given through rename() outlasts later calendar titles, unlike the one that
    // workspace() itself wrote and then replaced above.
    store->rename(again, QStringLiteral("My own title"));
    e.title = QStringLiteral("Renamed in the calendar");
    EXPECT_EQ(store->workspace(e)->title(), QStringLiteral("My own title"));

    // An untitled event gets a title made from its people.
    CalendarMeeting untitled = event(QStringLiteral("E2"), QStringLiteral("Untitled"), std::nullopt);
    // Ana is shown by her name; the other person has none, so the part of the address before the @
    // stands in.
    EXPECT_EQ(store->workspace(untitled)->title(), QStringLiteral("Meeting with Ana & bob"));
    EXPECT_EQ(store->fetch(QStringLiteral("event:E2"))->url(), QString());
}

TEST_F(CalendarWorkspaceTest, LinkRowIsRekeyedWithItsTakes)
{
    // This address carries a query that the event's link lacks. The two must still meet in the
    // code abc-defg-hij, which also forms the take's id below.
    Meeting* quick = store->record(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=0"), std::nullopt,
                                   MeetingSource::panel);
    quick->setVideoFilename(QStringLiteral("A.mov"));
    Meeting* take = store->newTake(quick);
    // This id ties the take to the link. Re-keying has to rewrite it along with the key, or the
    // take would stay behind when its parent row becomes event:E1.
    ASSERT_EQ(take->calendarEventID(), QStringLiteral("link:abc-defg-hij"));
    const QString suffix = take->key().mid(take->key().indexOf(QLatin1String("#take")));
    store->save();
    // Before the event's workspace is opened, the look-up does not find the link's row.
    EXPECT_EQ(store->existingWorkspace(event(QStringLiteral("E1"))), nullptr);

    // The row that holds A.mov is itself taken over, and gains the event's title and people. A
    // second row beside it would leave the recording detached from the event.
    Meeting* made = store->workspace(event(QStringLiteral("E1")));
    EXPECT_EQ(made, quick);
    EXPECT_EQ(made->key(), QStringLiteral("event:E1"));
    EXPECT_EQ(made->calendarEventID(), QStringLiteral("E1"));
    EXPECT_EQ(made->videoFilename(), QStringLiteral("A.mov"));
    EXPECT_EQ(made->title(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(emailsOf(made).size(), 2);
    // The take stays in the family.
    EXPECT_EQ(take->key(), QStringLiteral("event:E1") + suffix);
    EXPECT_EQ(MeetingStore::baseKey(take->key()), made->key());
    EXPECT_EQ(take->calendarEventID(), QStringLiteral("E1"));
    EXPECT_EQ(store->existingWorkspace(event(QStringLiteral("E1"))), made);
}

TEST_F(CalendarWorkspaceTest, TwinWindow)
{
    struct Case { const char* what; qint64 offsetSeconds; bool hasStart; bool isTake; bool twin; };
    // The offset counts from the event's start at 10:00. A row 59 seconds to either side matches
    // and one 60 seconds after does not. The take is refused although it starts at the very second
    // of the event.
    for (const Case& c : {Case{"59 s after", 59, true, false, true}, Case{"59 s before", -59, true, false, true},
                          Case{"60 s after", 60, true, false, false}, Case{"no start", 0, false, false, false},
                          Case{"a take", 0, true, true, false}}) {
        // Each case needs an empty store, since a row left by the case before could match and
        // decide this one.
        open();
        for (Meeting* m : store->allMeetings())
            store->erase(m);
        const QString key = c.isTake ? QStringLiteral("call:X#take-1234") : QStringLiteral("call:X");
        Meeting* row = meeting(key);
        // The host differs from the event's in letter case, so the links have to match regardless
        // of it.
        row->setUrl(QStringLiteral("https://MEET.google.com/abc-defg-hij"));
        if (c.hasStart)
            row->setStartDate(at(10, 0).addSecs(c.offsetSeconds));
        EXPECT_EQ(store->twin(event(QStringLiteral("E1"))) == row, c.twin) << c.what;
        EXPECT_EQ(store->existingWorkspace(event(QStringLiteral("E1"))) == row, c.twin) << c.what;
    }

    // Of two twins the older one; it keeps its key and link, and gains the event.
    open();
    for (Meeting* m : store->allMeetings())
        store->erase(m);
    Meeting* newer = meeting(QStringLiteral("call:NEW"));
    Meeting* older = meeting(QStringLiteral("call:OLD"));
    // Link and start are the same for both rows, which leaves the creation time to settle the
    // choice.
    for (Meeting* m : {newer, older}) {
        m->setUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        m->setStartDate(at(10, 0, 20));
    }
    // The older row was made second, so a choice by order of insertion would give the wrong one.
    older->setCreatedAt(newer->createdAt().addSecs(-60));
    Meeting* found = store->workspace(event(QStringLiteral("E1")));
    EXPECT_EQ(found, older);
    EXPECT_EQ(found->key(), QStringLiteral("call:OLD"));
    EXPECT_EQ(found->calendarEventID(), QStringLiteral("E1"));
    // The start moves from 10:00:20 to the event's own 10:00:00.
    EXPECT_EQ(found->startDate(), at(10, 0));
    EXPECT_EQ(store->fetch(QStringLiteral("event:E1")), nullptr);
}

TEST_F(CalendarWorkspaceTest, SampleEventUsesTheTourSeam)
{
    CalendarMeeting sample = event(MeetingStore::sampleCalendarEventID);
    EXPECT_EQ(store->existingWorkspace(sample), nullptr);
    // Without the tour's sample the event is an event like any other.
    EXPECT_EQ(store->workspace(sample)->key(), QStringLiteral("event:") + MeetingStore::sampleCalendarEventID);

    // The hook inserts the sample's row and returns it. It wins even though the call above already
    // left an event: row for the same id.
    store->sampleMaker = [](MeetingStore& s) {
        return s.insert(std::make_unique<Meeting>(SampleMeeting::key, QString(), QStringLiteral("Sample"), MeetingSource::panel));
    };
    Meeting* made = store->workspace(sample);
    EXPECT_EQ(made->key(), SampleMeeting::key);
    EXPECT_EQ(store->existingWorkspace(sample), made);
}

TEST_F(CalendarWorkspaceTest, ImportingTheDescription)
{
    CalendarMeeting e = event(QStringLiteral("E1"), QStringLiteral("Intro call"));
    e.notes = QStringLiteral(
        "<p>Agenda: https://docs.example.com/plan</p>"
        "<p>Again https://docs.example.com/plan</p>"
        "<p>Join https://meet.google.com/abc-defg-hij</p>\n"
        "<p>Need to reschedule or cancel?<br>Reschedule: https://calendly.com/reschedulings/1</p>");
    Meeting* m = store->workspace(e);
    // Each paragraph becomes a line, and the booking footer is dropped together with its link.
    EXPECT_EQ(m->notes().toStdString(), "Agenda: https://docs.example.com/plan\nAgain https://docs.example.com/plan\n"
                                        "Join https://meet.google.com/abc-defg-hij");
    // The plan's address occurs twice but gives one link, named by its first label. The event's
    // own join link gives none.
    EXPECT_EQ(linkNames(m), QStringList{QStringLiteral("Agenda = https://docs.example.com/plan")});

    // Notes the user typed stay; notes equal to the uncleaned text are replaced by the cleaned one.
    m->setNotes(QStringLiteral("my notes"));
    store->workspace(e);
    EXPECT_EQ(m->notes(), QStringLiteral("my notes"));
    m->setNotes(MeetingStore::plainText(*e.notes));
    store->workspace(e);
    EXPECT_EQ(m->notes(), MeetingStore::withoutBookingBoilerplate(MeetingStore::plainText(*e.notes), e.title));

    // Boilerplate links left by an earlier import go when their name reads like a footer.
    store->addLink(QUrl(QStringLiteral("https://calendly.com/cancellations/1")), QStringLiteral("Need to cancel?"), m);
    // A booking address alone is not enough to remove a link: the bare name "Reschedule" stays,
    // while "Need to cancel?" and the longer "Manage the booking page here" go.
    store->addLink(QUrl(QStringLiteral("https://cal.com/reschedule/9")), QStringLiteral("Reschedule"), m);
    store->addLink(QUrl(QStringLiteral("https://cal.com/booking/7")), QStringLiteral("Manage the booking page here"), m);
    store->workspace(e);
    EXPECT_EQ(linkNames(m), (QStringList{QStringLiteral("Agenda = https://docs.example.com/plan"),
                                         QStringLiteral("Reschedule = https://cal.com/reschedule/9")}));

    // No description: notes and links alone, nothing saved.
    CalendarMeeting plain = event(QStringLiteral("E3"), QStringLiteral("Other"), std::nullopt);
    plain.notes = QStringLiteral("  \n ");
    Meeting* bare = store->workspace(plain);
    EXPECT_TRUE(bare->notes().isEmpty());
    EXPECT_TRUE(bare->resources().empty());
    // The pending title is a probe: had the import saved, hasChanges() would turn false.
    bare->setTitle(QStringLiteral("Renamed, not yet saved"));
    store->importDetails(plain, bare);
    EXPECT_TRUE(store->hasChanges());
    // With a description the import saves.
    plain.notes = QStringLiteral("Agenda");
    store->importDetails(plain, bare);
    EXPECT_FALSE(store->hasChanges());
}
