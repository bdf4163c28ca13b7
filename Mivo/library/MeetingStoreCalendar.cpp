// Calendar meetings in the library: finding or making the record of a calendar event, recognising a record
// made for the same call before the event was known, and importing the invitation's description and links.
#include "library/MeetingStore.h"

#include "calendar/CalendarMeeting.h"
#include "calendar/InvitationText.h"
#include "library/SqlRow.h"

#include <algorithm>

namespace {

// The prefix "event:" is part of the stored key: id "42" is kept as "event:42". workspace() and
// existingWorkspace() both look records up by it, so another spelling would leave stored meetings
// unfound.
QString eventKey(const CalendarMeeting& event) { return QStringLiteral("event:") + event.id; }

std::vector<MeetingStore::Participant> participantsOf(const CalendarMeeting& event)
{
    std::vector<MeetingStore::Participant> list;
    for (const Attendee& a : event.attendees)
        list.push_back({a.email, a.name});
    return list;
}

// The title gives way to a lock such as rename() sets, while the dates always follow the calendar,
// so a moved event moves its record the next time it is opened.
void takeCalendarValues(Meeting* meeting, const CalendarMeeting& event)
{
    if (!meeting->titleLocked())
        meeting->setTitle(event.displayTitle());
    meeting->setStartDate(event.start);
    meeting->setEndDate(event.end);
}

} // namespace

QString MeetingStore::plainText(const QString& description) { return InvitationText::plainText(description); }

QString MeetingStore::withoutBookingBoilerplate(const QString& plain, const QString& title)
{
    return InvitationText::withoutBookingBoilerplate(plain, title);
}

bool MeetingStore::isBoilerplateLink(const QUrl& address) { return InvitationText::isBoilerplateLink(address); }

// Goes from the surest match to the weakest: the sample, the event's own key, a twin with the same
// link and start, a record keyed by the link alone, and only then a new row. Trying a later step
// earlier could give one event two records.
Meeting* MeetingStore::workspace(const CalendarMeeting& event)
{
    if (event.id == sampleCalendarEventID) {
        if (Meeting* sample = ensureSample())
            return sample;
    }

    const QString key = eventKey(event);
    if (Meeting* found = fetch(key)) {
        takeCalendarValues(found, event);
        // A join link already on the record stays, even when the event now carries another.
        if (event.joinURL && found->url().isEmpty())
            found->setUrl(event.joinURL->toString(QUrl::FullyEncoded));
        importDetails(event, found);
        return found;
    }

    // A twin keeps its own key and any event id it already has, so later calls for this event
    // reach it through twin() again and not through fetch(key).
    if (Meeting* twinRow = twin(event)) {
        if (!twinRow->calendarEventID())
            twinRow->setCalendarEventID(event.id);
        takeCalendarValues(twinRow, event);
        attach(participantsOf(event), twinRow);
        importDetails(event, twinRow);
        save();
        return twinRow;
    }

    if (event.joinURL) {
        if (Meeting* linked = fetch(linkKey(event.joinURL->toString(QUrl::FullyEncoded)))) {
            // The old key is copied before setKey() replaces it, because its length marks where
            // each take's suffix begins: former key "K" and take "K#take2" give "event:42#take2"
            // for event "42".
            const QString formerKey = linked->key();
            // Its takes follow it into the event's family, keeping their own suffixes.
            for (Meeting* take : takesOf(formerKey)) {
                take->setKey(key + take->key().mid(formerKey.size()));
                // A take that names a different event keeps that id; only a missing id, or one
                // equal to the former key, is replaced.
                if (!take->calendarEventID() || *take->calendarEventID() == formerKey)
                    take->setCalendarEventID(event.id);
            }
            linked->setKey(key);
            linked->setCalendarEventID(event.id);
            takeCalendarValues(linked, event);
            attach(participantsOf(event), linked);
            importDetails(event, linked);
            save();
            return linked;
        }
    }

    auto made = std::make_unique<Meeting>(key, event.joinURL ? event.joinURL->toString(QUrl::FullyEncoded) : QString(),
                                          event.displayTitle(), MeetingSource::calendar);
    made->m_calendarEventID = event.id;
    made->m_startDate = event.start;
    made->m_endDate = event.end;
    // The move leaves "made" empty, so the steps after it work on the returned row.
    Meeting* stored = insert(std::move(made));
    attach(participantsOf(event), stored);
    importDetails(event, stored);
    save();
    return stored;
}

// Looks up without creating or updating anything. The link key is not tried here, so a record that
// workspace() would take over by its link alone gives null.
Meeting* MeetingStore::existingWorkspace(const CalendarMeeting& event)
{
    if (event.id == sampleCalendarEventID)
        return fetch(SampleMeeting::key);
    if (Meeting* found = fetch(eventKey(event)))
        return found;
    return twin(event);
}

// Needs the same join link and starts less than 60 seconds apart in either direction: 10:00:00
// matches 10:00:59 but not 10:01:00. Takes and undated meetings do not count, and the earliest
// created match wins.
Meeting* MeetingStore::twin(const CalendarMeeting& event)
{
    if (!event.joinURL)
        return nullptr;
    std::vector<Meeting*> twins;
    for (Meeting* m : meetingsLinkedTo(event.joinURL->toString(QUrl::FullyEncoded))) {
        if (m->isTake() || !m->startDate())
            continue;
        if (std::abs(m->startDate()->msecsTo(event.start)) < 60'000)
            twins.push_back(m);
    }
    std::stable_sort(twins.begin(), twins.end(),
                     [](const Meeting* a, const Meeting* b) { return a->createdAt() < b->createdAt(); });
    return twins.empty() ? nullptr : twins.front();
}

void MeetingStore::importDetails(const CalendarMeeting& event, Meeting* meeting)
{
    if (!meeting || !event.notes || event.notes->trimmed().isEmpty())
        return;
    const QString plain = plainText(event.notes->trimmed());
    // Notes are written only while they are empty or still equal the unshortened plain text, so
    // text edited by the user survives a new import.
    if (meeting->notes().isEmpty() || meeting->notes() == plain)
        meeting->setNotes(withoutBookingBoilerplate(plain, event.title));

    // Links an earlier import took from booking-page footers ("Need to reschedule or cancel?").
    for (Resource* r : meeting->resources()) {
        if (r->kindRaw() != QLatin1String("link"))
            continue;
        const QUrl address(r->location(), QUrl::StrictMode);
        if (!address.isValid() || !isBoilerplateLink(address))
            continue;
        const QString& name = r->name();
        // The name must also read like a sentence: "Need to reschedule or cancel?" goes, while
        // "Book room" stays, having only 9 characters and no question mark.
        if (name.contains(QLatin1Char(' ')) && (name.size() > 20 || name.endsWith(QLatin1Char('?'))))
            remove(r, false);
    }

    QStringList known;
    for (const Resource* r : meeting->resources())
        if (r->kindRaw() == QLatin1String("link"))
            known.append(r->location());
    const std::optional<QString> join =
        event.joinURL ? std::optional<QString>(event.joinURL->toString(QUrl::FullyEncoded)) : std::nullopt;
    for (const FoundLink& found : links(plain)) {
        const QString text = found.url.toString(QUrl::FullyEncoded);
        // Containment is tested both ways, so the join link is recognised with or without its
        // query part. Each added address joins the known ones, so a repeat in the text is added
        // once.
        if (known.contains(text) || (join && (join->contains(text) || text.contains(*join))) ||
            isBoilerplateLink(found.url))
            continue;
        known.append(text);
        addLink(found.url, found.label, meeting);
    }
    save();
}

// Takes share their meeting's key followed by "#take" and a suffix; the newest comes first.
std::vector<Meeting*> MeetingStore::takesOf(const QString& key)
{
    // A range of the key index: every key that begins with the prefix sorts between it and the prefix with its
    // last character raised by one ("#take" .. "#takf"), so the lookup does not grow with the library.
    const QString prefix = key + QStringLiteral("#take");
    QString end = prefix;
    end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    std::vector<Meeting*> takes;
    for (Meeting* m : meetingsOf("SELECT " MEETING_COLUMNS " FROM meeting WHERE key >= ?1 AND key < ?2 ORDER BY createdAt DESC",
                                 {prefix, end}))
        if (m->key().startsWith(prefix))
            takes.push_back(m);
    return takes;
}
