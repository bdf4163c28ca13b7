// The calendar model: the merged picture, its five refresh loops, access, enrichment of quick meetings, and
// the next meeting with its countdown.
#include "calendarmodel/CalendarModel.h"

#include "calendar/CalendarAgenda.h"
#include "base/LogCategories.h"
#include "google/GoogleCalendarService.h"
#include "library/MeetingStore.h"

#include <algorithm>

// The store must not be null and has to outlive the model, as m_calendar is built on a reference
// to it. The Google, Meet and library services may be missing and are tested where they are used.
CalendarModel::CalendarModel(Options options, CalendarHooks hooks, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_hooks(std::move(hooks)), m_calendar(*m_options.store)
{
    m_backgroundTab = std::make_unique<BackgroundTab>(BackgroundTab::Options{
        m_options.opener, m_options.windows, m_options.findBrowser, m_options.isBrowserWindow});
    // Callbacks hold a QPointer, which turns null when the model is destroyed, so a late call does
    // nothing.
    QPointer<CalendarModel> self(this);
    m_backgroundTab->onWaitingChange = [self](const std::optional<QString>& browser) {
        // The signal goes out only when the browser named differs from the last one.
        if (!self || self->m_pendingTabBrowser == browser)
            return;
        self->m_pendingTabBrowser = browser;
        emit self->pendingTabChanged();
    };
    m_schedulerDate = TimeSource::shared().now().date();
}

// Timers and the store connection are ended before the members they use go away.
CalendarModel::~CalendarModel() { stop(); }

Settings CalendarModel::settings() const { return m_hooks.settings ? m_hooks.settings() : Settings{}; }

std::optional<QString> CalendarModel::accountEmail() const
{
    return m_hooks.accountEmail ? m_hooks.accountEmail() : std::nullopt;
}

void CalendarModel::status(const CalendarMessage& message)
{
    emit statusReported(message);
}

void CalendarModel::setCalendarAccessGranted(bool granted)
{
    if (granted == m_calendarAccessGranted)
        return;
    m_calendarAccessGranted = granted;
    emit calendarAccessChanged();
}

// Adds the tour's event, when there is one, to the days on show without touching m_calendarDays.
// The days are flattened, sorted by start and grouped again, so the event lands in its own day.
std::vector<CalendarDay> CalendarModel::shownCalendarDays() const
{
    const std::optional<CalendarMeeting> tour = m_hooks.tourEvent ? m_hooks.tourEvent() : std::nullopt;
    if (!tour)
        return m_calendarDays;
    std::vector<CalendarMeeting> all;
    for (const CalendarDay& day : m_calendarDays)
        all.insert(all.end(), day.meetings.begin(), day.meetings.end());
    all.push_back(*tour);
    std::stable_sort(all.begin(), all.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    return CalendarDay::group(all);
}

// Tells whether the first opening of the desktop's calendars is still under way. Once they have
// opened, or the time limit has passed, m_calendarsOpened stays true and the answer remains false.
bool CalendarModel::readingWhileOpening()
{
    if (m_calendarsOpened || !m_calendar.hasFullAccess())
        return false;
    if (!m_calendar.store().opening()) {
        m_calendarsOpened = true;
        return false;
    }
    // One timer is enough for the whole opening: m_openingLimit keeps its handle, so later
    // refreshes do not start another. When it fires, the picture is applied without the slow
    // calendar.
    if (m_openingLimit == 0) {
        QPointer<CalendarModel> self(this);
        m_openingLimit = TimeSource::shared().schedule(openingLimitMs, [self] {
            if (!self || self->m_calendarsOpened)
                return;
            qCInfo(lcCalendar).noquote() << QStringLiteral("a calendar is still opening — shown without it");
            self->m_calendarsOpened = true;
            self->refreshCalendar();
        });
    }
    return true;
}

// Asks for the desktop's meetings and applies them with Google's when they arrive. The two flags
// differ after the time limit: firstOpening turns false, while storeOpening still tells the
// invitations that a calendar is missing.
void CalendarModel::refreshCalendar()
{
    // What a read misses is that of the moment it was asked for, not of the moment it answers.
    const ReadMoment moment{readingWhileOpening(), m_calendar.hasFullAccess() && m_calendar.store().opening()};
    // The desktop's calendars may answer later (read on a worker): a read that answers after a later one was
    // applied is let go, and every newer one is applied as it comes, so a burst of changes still shows.
    const int read = ++m_readsAsked;
    QPointer<CalendarModel> self(this);
    m_calendar.readUpcomingMeetings(336, 200, [self, read, moment](std::vector<CalendarMeeting> local) {
        // With reads 5 and 6 asked, an answer to 6 sets m_readsApplied to 6, and a late 5 is
        // dropped because 5 < 6. If 5 comes first, both are applied.
        if (!self || read < self->m_readsApplied)
            return;
        self->m_readsApplied = read;
        self->applyCalendar(local, moment);
    });
}

// Builds the picture from one desktop read and the Google meetings held at this moment. Each part
// is compared with what is on show, so an unchanged read emits no calendar signal. Invitations,
// countdown and island are refreshed every time, since they also depend on the clock or on stored
// state.
void CalendarModel::applyCalendar(const std::vector<CalendarMeeting>& local, ReadMoment moment)
{
    const bool opening = moment.firstOpening;
    std::vector<CalendarMeeting> merged = CalendarAgenda::merge(local, m_googleMeetings);

    const QDateTime now = TimeSource::shared().now();
    // An entry is dropped once its time is reached; until then its meeting is filtered out of the
    // merged list, whichever calendar returned it.
    std::erase_if(m_removedEvents, [&](const auto& entry) { return !(entry.second > now); });
    if (!m_removedEvents.empty())
        std::erase_if(merged, [&](const CalendarMeeting& m) {
            return m_removedEvents.count(CalendarAgenda::removalKey(m.title, m.start)) > 0;
        });

    // The window covers 1,209,600 seconds, 14 days, by start time. A meeting under way stays in
    // because its end is still ahead; one ending exactly now is out.
    std::vector<CalendarMeeting> window;
    for (const CalendarMeeting& m : merged)
        if (!m.isAllDay && m.myStatus != RSVPStatus::declined && m.end > now && m.start < now.addSecs(1'209'600))
            window.push_back(m);
    // The shorter list is cut from the window, so the same exclusions apply, with the start
    // limited to 604,800 seconds, 7 days.
    std::vector<CalendarMeeting> week;
    for (const CalendarMeeting& m : window)
        if (m.start < now.addSecs(604'800))
            week.push_back(m);

    bool changed = false;
    if (week != m_upcoming) {
        m_upcoming = std::move(week);
        changed = true;
    }
    std::vector<CalendarDay> days = CalendarDay::group(window);
    if (days != m_calendarDays) {
        m_calendarDays = std::move(days);
        changed = true;
    }
    // Chosen from the whole merged list, not from the window above.
    std::optional<CalendarMeeting> next = CalendarAgenda::next(merged, now);
    if (next != m_nextMeeting) {
        m_nextMeeting = std::move(next);
        changed = true;
        emit nextMeetingChanged();
    }
    if (opening != m_calendarOpening) {
        m_calendarOpening = opening;
        changed = true;
    }
    if (changed)
        emit calendarChanged();

    // Gets the full list because it applies its own filter. The countdown after it reads
    // m_nextMeeting, so both must follow the updates above.
    refreshInvitations(merged, moment.storeOpening);
    refreshCountdown();
    if (m_hooks.refreshIsland)
        m_hooks.refreshIsland();
}

// Drops what the store holds and shows the desktop's part without waiting for Google, whose answer
// brings another refresh if it differs.
void CalendarModel::refreshNow()
{
    m_calendar.store().reset();
    refreshCalendar();
    // Neither stored nor awaited; it applies its own result when it ends.
    [](QPointer<CalendarModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->refreshGoogleCalendar();
    }(QPointer<CalendarModel>(this));
}

// Only empties the list; the days on show change with the next refreshCalendar().
void CalendarModel::forgetGoogleMeetings() { m_googleMeetings.clear(); }

// Reads Google's events and refreshes the picture only if they differ from those held. Standard
// exceptions end here as a log line, so callers need no handling for them.
QCoro::Task<> CalendarModel::refreshGoogleCalendar()
{
    QPointer<CalendarModel> self(this);
    // Without the permission or the service, meetings from earlier reads are removed from the
    // picture too, with one refresh for the first such call.
    if (!hasCalendarScope() || !m_options.google) {
        if (!m_googleMeetings.empty()) {
            m_googleMeetings.clear();
            refreshCalendar();
        }
        co_return;
    }
    std::vector<CalendarMeeting> events;
    bool ok = true;
    QString failure;
    try {
        events = co_await m_options.google->upcomingEvents(31, 250);
    } catch (const std::exception& error) {
        ok = false;
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // A failed read keeps the last known meetings on show. It still counts as fetched, so the
    // first-run seeding of invitations is not held up for as long as Google cannot be reached.
    if (!ok) {
        qCInfo(lcGoogle).noquote() << QStringLiteral("calendar read failed — ") + failure;
        m_googleFetchedOnce = true;
        co_return;
    }
    // The loop reads again and again, so the count is logged only when it changes.
    if (static_cast<int>(events.size()) != m_lastLoggedGoogleCount) {
        m_lastLoggedGoogleCount = static_cast<int>(events.size());
        qCInfo(lcGoogle).noquote() << QString::number(events.size()) + QStringLiteral(" event(s) in next 31d");
    }
    if (events != m_googleMeetings) {
        m_googleMeetings = std::move(events);
        refreshCalendar();
        // The scheduler's day is rebuilt only while it is open.
        if (m_showFindTime)
            refreshSchedulerDay();
    }
    m_googleFetchedOnce = true;
}

// The callback form, for callers that are not coroutines. done may be empty; it runs after a
// failed read as well, but not once the model is gone.
void CalendarModel::refreshGoogleCalendar(std::function<void()> done)
{
    [](QPointer<CalendarModel> self, std::function<void()> done) -> QCoro::Task<> {
        if (self)
            co_await self->refreshGoogleCalendar();
        if (self && done)
            done();
    }(QPointer<CalendarModel>(this), std::move(done));
}

void CalendarModel::startCalendar()
{
    [](QPointer<CalendarModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->firstLoad();
    }(QPointer<CalendarModel>(this));
}

// Shows the desktop's meetings first, then waits for Google, and only then starts the repeating
// loops, so these do not overlap the first Google read.
QCoro::Task<> CalendarModel::firstLoad()
{
    QPointer<CalendarModel> self(this);
    setCalendarAccessGranted(m_calendar.hasFullAccess());
    qCInfo(lcCalendar).noquote() << QStringLiteral("access=%1 status=%2")
                                        .arg(m_calendarAccessGranted ? QStringLiteral("true") : QStringLiteral("false"))
                                        .arg(static_cast<int>(m_calendar.authorization()));
    refreshCalendar();
    // The desktop's calendars open in the background: one that opens during the first Google read is shown at once.
    observeStore();
    co_await refreshGoogleCalendar();
    if (!self)
        co_return;
    runLoops();
    if (m_calendarAccessGranted)
        enrichPendingMeetings();
}

// Starts the two repeating timers once; m_loopsRunning turns further calls away until stop().
void CalendarModel::runLoops()
{
    if (m_loopsRunning)
        return;
    m_loopsRunning = true;
    QPointer<CalendarModel> self(this);
    observeStore();
    // The store is reset before each read, so that the read does not rest on what it held before.
    m_localTimer = TimeSource::shared().repeat(30'000, [self] {
        if (!self)
            return;
        self->m_calendar.store().reset();
        self->refreshCalendar();
    });
    m_googleTimer = TimeSource::shared().repeat(30'000, [self] {
        if (self)
            self->refreshGoogleCalendar(std::function<void()>());
    });
}

// firstLoad and runLoops both call this. The guard keeps a single connection, without which each
// change would be handled twice.
void CalendarModel::observeStore()
{
    if (m_storeChange)
        return;
    QPointer<CalendarModel> self(this);
    m_storeChange = connect(&m_calendar.store(), &DesktopCalendar::changed, this, [self] {
        if (!self || !self->m_calendar.hasFullAccess())
            return;
        self->m_calendar.store().reset();
        self->refreshCalendar();
        self->enrichPendingMeetings();
    });
}

// Undoes observeStore, runLoops, the opening limit and the countdown. Handles are set back to
// empty or 0, which stands for no timer, so a second call finds nothing to cancel and the loops
// can be started again.
void CalendarModel::stop()
{
    disconnect(m_storeChange);
    m_storeChange = {};
    if (m_loopsRunning) {
        m_loopsRunning = false;
        TimeSource::shared().cancel(m_localTimer);
        TimeSource::shared().cancel(m_googleTimer);
        m_localTimer = m_googleTimer = 0;
    }
    if (m_openingLimit != 0)
        TimeSource::shared().cancel(m_openingLimit);
    m_openingLimit = 0;
    stopCountdown();
}

void CalendarModel::requestCalendarAccess() { grantCalendarAccess(); }

// The signal goes out whether or not access was given, while the calendar is read only when it
// was.
void CalendarModel::grantCalendarAccess()
{
    const bool granted = m_calendar.requestAccess();
    setCalendarAccessGranted(granted);
    emit permissionsRefreshWanted();
    if (m_calendarAccessGranted)
        refreshCalendar();
}

// Looks for the calendar events of quick meetings that have none yet. The pass carries keys
// instead of pointers, because a meeting may be deleted between two reads.
void CalendarModel::enrichPendingMeetings()
{
    if (!m_calendar.hasFullAccess() || !m_options.library)
        return;
    // One pass at a time; a call during a pass asks for one more after it.
    if (m_enriching) {
        m_enrichAgain = true;
        return;
    }
    m_enriching = true;
    QStringList keys;
    for (Meeting* meeting : m_options.library->meetingsAwaitingEnrichment())
        keys.append(meeting->key());
    enrichNext(std::move(keys));
}

// Takes one key, reads its event and calls itself with the rest, so one read is out at a time. The
// last call, with no keys left, saves the store and ends the pass.
void CalendarModel::enrichNext(QStringList keys)
{
    MeetingStore& store = *m_options.library;
    if (keys.isEmpty()) {
        store.save();
        m_enriching = false;
        // exchange() clears the request before the new pass begins, so any number of calls during
        // a pass lead to one more pass.
        if (std::exchange(m_enrichAgain, false))
            enrichPendingMeetings();
        return;
    }
    const QString key = keys.takeFirst();
    Meeting* meeting = store.fetch(key);
    // A meeting that has gone is skipped. If access is lost midway, the remaining keys run through
    // here too, and the pass still ends properly.
    if (!meeting || !m_calendar.hasFullAccess()) {
        enrichNext(std::move(keys));
        return;
    }
    // Each meeting's read of its weeks goes to the store's worker, one after the other.
    QPointer<CalendarModel> self(this);
    m_calendar.readEvent(meeting->url(), meeting->createdAt(),
                         [self, key, keys = std::move(keys)](std::optional<DesktopEvent> event) mutable {
                             if (!self)
                                 return;
                             // The meeting may have gone, or been tied to an event, while its weeks were read.
                             Meeting* meeting = self->m_options.library->fetch(key);
                             if (event && meeting && !meeting->calendarEventID())
                                 self->enrich(*meeting, *event);
                             self->enrichNext(std::move(keys));
                         });
}

// Ties a quick meeting to its event and takes over title, times and people. If another record
// already has the event's key, the meeting is left as it was. Saving is left to the end of the
// pass.
void CalendarModel::enrich(Meeting& meeting, const DesktopEvent& event)
{
    MeetingStore& store = *m_options.library;
    const QString key = QStringLiteral("event:") + event.identifier;
    if (Meeting* other = store.fetch(key); other && other != &meeting) {
        qCInfo(lcStore).noquote() << QStringLiteral("not re-keying ") + meeting.title() + QStringLiteral(" → ") + key +
                                         QStringLiteral(" already has a workspace");
        return;
    }
    meeting.setCalendarEventID(event.identifier);
    meeting.setKey(key);
    const std::vector<Attendee> people = CalendarService::attendees(event);
    // A locked title is kept. Otherwise the event's title wins, then one made from the attendees'
    // names; with neither, the old title stays.
    if (!meeting.titleLocked()) {
        if (event.title && !event.title->isEmpty()) {
            meeting.setTitle(*event.title);
        } else if (!people.empty()) {
            QStringList names;
            for (const Attendee& a : people)
                names.append(a.displayName());
            meeting.setTitle(CalendarMeeting::titleWithPeople(names));
        }
    }
    meeting.setStartDate(event.start);
    meeting.setEndDate(event.end);
    std::vector<MeetingStore::Participant> participants;
    for (const Attendee& a : people)
        participants.push_back({a.email, a.name});
    store.attach(participants, &meeting);
}

// --- Next meeting and countdown -----------------------------------------------------------------------------

void CalendarModel::refreshCountdown()
{
    // The old text is kept for comparison, so the log line and the signal come only when the text
    // changes, including when it appears or disappears.
    const std::optional<QString> previous = m_menuBarCountdown;
    m_menuBarCountdown = CalendarAgenda::countdown(m_nextMeeting, TimeSource::shared().now());
    if (m_menuBarCountdown != previous) {
        qCInfo(lcMenubar).noquote() << m_menuBarCountdown.value_or(QStringLiteral("hidden"));
        emit countdownChanged();
    }
}

// Refreshes now and sets a one-shot timer for the next full minute, which calls this again. Aiming
// at the minute each time keeps the ticks from drifting. The call to stopCountdown first means
// there is never more than one timer.
void CalendarModel::startCountdown()
{
    stopCountdown();
    refreshCountdown();
    if (m_hooks.refreshIsland)
        m_hooks.refreshIsland();
    const QDateTime now = TimeSource::shared().now();
    // At 10:15:42.300 this adds 60 - 42 = 18 seconds and takes off 300 ms, giving 10:16:00.000, a
    // wait of 17,700 ms.
    const QDateTime boundary = now.addSecs(60 - now.time().second()).addMSecs(-now.time().msec());
    // At least one second: half a second before the minute, the timer fires half a second after
    // it.
    const qint64 wait = std::max<qint64>(1000, now.msecsTo(boundary));
    QPointer<CalendarModel> self(this);
    m_countdownTicker = TimeSource::shared().schedule(wait, [self] {
        if (!self)
            return;
        // The timer has fired, so its handle is cleared before stopCountdown, called by
        // startCountdown, could try to cancel it.
        self->m_countdownTicker = 0;
        self->startCountdown();
    });
}

void CalendarModel::stopCountdown()
{
    if (m_countdownTicker != 0)
        TimeSource::shared().cancel(m_countdownTicker);
    m_countdownTicker = 0;
}
