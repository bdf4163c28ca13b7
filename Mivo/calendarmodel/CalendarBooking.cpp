// The calendar model: booking the chosen time through Google or into the desktop's default calendar.
#include "calendarmodel/CalendarModel.h"

#include "calendar/MeetingLink.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "google/GoogleCalendarService.h"
#include "google/GoogleHttp.h"
#include "google/MeetService.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"

#include <QUuid>
#include <algorithm>

// Reads the form once and hands copies to bookTask, so edits made while the booking runs do not
// change it. m_isScheduling refuses a second press; bookTask clears it, on failure at once and on
// success only after its closing pause.
void CalendarModel::confirmSchedule()
{
    if (m_isScheduling)
        return;
    // An address still being typed has to join m_schedulerInvitees before the list is read below,
    // or it would be left out of the booking.
    commitInviteeDraft();
    m_isScheduling = true;
    m_schedulerMessage.reset();
    emit schedulerChanged();
    const QDateTime start = schedulerStart();
    // The duration is in minutes: 45 gives 45 * 60 = 2700 seconds. The cast comes first so that
    // the product is worked out in 64 bits.
    const QDateTime end = start.addSecs(static_cast<qint64>(m_schedulerDuration) * 60);
    const QStringList invitees = SchedulerRules::bookable(m_schedulerInvitees);
    const QString title = SchedulerRules::bookingTitle(m_schedulerTitle, invitees);
    // The closure dies at the end of this statement while its coroutine may still be suspended, so
    // everything is passed as a parameter, which the coroutine frame keeps, and nothing is
    // captured.
    [](QPointer<CalendarModel> self, QString title, QDateTime start, QDateTime end, QStringList invitees) -> QCoro::Task<> {
        if (self)
            co_await self->bookTask(title, start, end, invitees);
    }(QPointer<CalendarModel>(this), title, start, end, invitees);
}

// Books through Google when there is an account, the calendar permission and the service,
// otherwise into the desktop's calendar. Both ways report trouble by throwing, and this is the one
// place that turns it into a message for the scheduler. After a failure the title and invitees
// stay in the form for another try.
QCoro::Task<> CalendarModel::bookTask(QString title, QDateTime start, QDateTime end, QStringList invitees)
{
    QPointer<CalendarModel> self(this);
    // Kept until after the check of self below: the model may have been destroyed during the wait,
    // and the error handling touches its members.
    std::exception_ptr failure;
    try {
        if (accountEmail() && hasCalendarScope() && m_options.google)
            co_await scheduleThroughGoogle(title, start, end, invitees);
        else
            co_await scheduleLocally(title, start, end, invitees);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setSchedulerMessage(CalendarMessage{friendly(failure), CalendarMessage::Kind::error});
        m_isScheduling = false;
        emit schedulerChanged();
        co_return;
    }
    // The booking stands at this point. The pause leaves the success message on view, and
    // m_isScheduling stays true through it, so the form cannot be sent again before it is emptied.
    emit meetingMade();
    co_await GoogleHttp::Sleep{900};
    if (!self)
        co_return;
    m_showFindTime = false;
    m_schedulerTitle.clear();
    m_schedulerInvitees.clear();
    m_schedulerInviteeDraft.clear();
    refreshSchedulerDay();
    m_isScheduling = false;
    emit schedulerChanged();
}

// Finds or creates the library record of a booking, ties it to the calendar event when the key is
// free, and attaches the invitees. The store owns the record; the plain pointer returned is null
// without a library or when no record could be inserted.
Meeting* CalendarModel::recordBooking(const QString& link, const QString& title, const std::optional<QString>& eventID,
                                      const QDateTime& start, const QDateTime& end, const QStringList& invitees)
{
    if (!m_options.library)
        return nullptr;
    MeetingStore& store = *m_options.library;
    Meeting* meeting = nullptr;
    if (!link.isEmpty()) {
        // The key uses the meeting code when the link has one and the whole link otherwise. A
        // record already under that key is reused and keeps its title.
        const QString key = QStringLiteral("link:") + MeetingLink::meetCode(link).value_or(link);
        meeting = store.fetch(key);
        if (!meeting)
            meeting = store.insert(std::make_unique<Meeting>(key, link, title, MeetingSource::invite));
    } else {
        // Without a link there is nothing to share a record by: every such booking is a record of its own.
        meeting = store.insert(std::make_unique<Meeting>(QStringLiteral("link:") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                         QString(), title, MeetingSource::invite));
    }
    if (!meeting)
        return nullptr;
    store.save();
    // With an event id the record moves from its "link:" key to "event:" plus the id, the same
    // form that enrich() uses. Without one it keeps the first key.
    if (eventID && !eventID->isEmpty()) {
        const QString key = QStringLiteral("event:") + *eventID;
        // Two records must not share a key. When another one already holds the event's key, this
        // record keeps its own and gets no event id, but its times and invitees are still filled
        // in.
        if (Meeting* other = store.fetch(key); other && other != meeting) {
            qCInfo(lcStore).noquote() << QStringLiteral("not re-keying ") + meeting->title() + QStringLiteral(" → ") +
                                                     key + QStringLiteral(" already has a workspace");
        } else {
            meeting->setKey(key);
            meeting->setCalendarEventID(*eventID);
        }
    }
    meeting->setStartDate(start);
    meeting->setEndDate(end);
    std::vector<MeetingStore::Participant> participants;
    for (const QString& i : invitees)
        participants.push_back({i, std::nullopt});
    store.attach(participants, meeting);
    store.save();
    return meeting;
}

// Inserts the event at Google, then puts a copy into m_googleMeetings so that the booking shows
// without waiting for the next read. An error from the insert passes up to bookTask before
// anything is recorded.
QCoro::Task<> CalendarModel::scheduleThroughGoogle(QString title, QDateTime start, QDateTime end, QStringList invitees)
{
    QPointer<CalendarModel> self(this);
    setSchedulerMessage(CalendarMessage{invitees.isEmpty() ? QStringLiteral("Adding…") : QStringLiteral("Sending invites…"),
                                        CalendarMessage::Kind::neutral});
    const GoogleCalendarService::Inserted inserted = co_await m_options.google->insertEvent(title, start, end, invitees);
    if (!self)
        co_return;
    const QString link = inserted.meetURL.value_or(QString());
    CalendarMeeting booked;
    // A reply without an id gets a made-up one, for this list only: recordBooking below receives
    // the id as Google gave it.
    booked.id = inserted.id && !inserted.id->isEmpty() ? *inserted.id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    booked.title = title;
    booked.start = start;
    booked.end = end;
    if (!link.isEmpty())
        booked.joinURL = QUrl(link);
    for (const QString& i : invitees)
        booked.attendees.push_back(Attendee{std::nullopt, i});
    booked.myStatus = RSVPStatus::accepted;
    booked.source = CalendarMeetingSource::google;
    // Removing the same id first keeps the booking from being listed twice, should a read have
    // brought it in during the wait.
    std::erase_if(m_googleMeetings, [&](const CalendarMeeting& m) { return m.id == booked.id; });
    m_googleMeetings.push_back(booked);
    std::stable_sort(m_googleMeetings.begin(), m_googleMeetings.end(),
                     [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    recordBooking(link, title, inserted.id, start, end, invitees);
    if (!link.isEmpty() && m_options.clipboard)
        m_options.clipboard->setText(link);
    // Has to follow the change to m_googleMeetings, which the refresh merges with the desktop's
    // events.
    refreshCalendar();
    refreshSchedulerDay();
    qCInfo(lcSchedule).noquote() << QStringLiteral("created %1 with %2 attendee(s)").arg(inserted.id.value_or(QString())).arg(invitees.size());
    // A later read replaces the copy made above with Google's own list. It is not awaited, so the
    // booking finishes without it.
    [](QPointer<CalendarModel> self) -> QCoro::Task<> {
        co_await GoogleHttp::Sleep{4000};
        if (self)
            co_await self->refreshGoogleCalendar();
    }(self);
    setSchedulerMessage(CalendarMessage{invitees.isEmpty()          ? QStringLiteral("Added to your calendar")
                                        : invitees.size() == 1      ? QStringLiteral("Invite sent to ") + invitees.front()
                                                                    : QStringLiteral("Invite sent to %1 people").arg(invitees.size()),
                                        CalendarMessage::Kind::ok});
}

// Saves the event to the desktop's calendar. With an account it first makes a Meet link, because
// the link goes into the event's notes and address; without one the event is saved with no link.
QCoro::Task<> CalendarModel::scheduleLocally(QString title, QDateTime start, QDateTime end, QStringList invitees)
{
    QPointer<CalendarModel> self(this);
    QString link;
    if (accountEmail()) {
        if (!m_options.meet)
            throw MivoError(QStringLiteral("Google Meet is not available."));
        link = co_await m_options.meet->createMeeting();
        // The model may have gone while the link was being made, and the lines below use its
        // members.
        if (!self)
            co_return;
    }
    NewDesktopEvent event;
    event.title = title;
    event.start = start;
    event.end = end;
    if (!link.isEmpty()) {
        event.notes = QStringLiteral("Join: ") + link;
        event.url = link;
    }
    if (!m_calendar.hasFullAccess())
        throw MivoError(QStringLiteral("No writable calendar. Add an account in Settings → Online Accounts."));
    const QString identifier = m_calendar.store().save(event);
    recordBooking(link, title, identifier, start, end, invitees);
    bool composed = false;
    // The desktop event carries no invitees, so an email to them is opened instead, which needs a
    // link to send. The outcome picks the closing message: the user either finishes that email or
    // has to invite people personally.
    if (!invitees.isEmpty() && !link.isEmpty() && m_options.opener) {
        QString error;
        composed = m_options.opener->open(SchedulerRules::composeAddress(invitees, title, start, link), true, &error);
        if (!composed)
            qCInfo(lcOpen).noquote() << error;
    }
    refreshCalendar();
    if (!link.isEmpty() && m_options.clipboard)
        m_options.clipboard->setText(link);
    QString done;
    if (invitees.isEmpty())
        done = QStringLiteral("Added to your calendar");
    else if (composed)
        done = QStringLiteral("Added — finish the email to invite them");
    else
        done = QStringLiteral("Added to your calendar — invite them yourself");
    setSchedulerMessage(CalendarMessage{done, CalendarMessage::Kind::ok});
}
