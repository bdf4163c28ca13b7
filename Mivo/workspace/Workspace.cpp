/*
 * Keeps the open meeting's page and the island's brief in step with the services. `attach` stores
 * the services and connects their signals; most of these end in `refresh`, which switches the page
 * at once if the open meeting changed and queues one recompute for the next turn of the event
 * loop. What the Recording tab reads is passed on as `recordingChanged` without that queue, and
 * the island's brief is rebuilt directly. `followSummaryQueue` reads the stored inputs, so it
 * comes after `attach`. After `detach` refreshes do nothing.
 */
#include "workspace/Workspace.h"

#include "base/LogCategories.h"
#include "calendarmodel/CalendarModel.h"
#include "library/MeetingStore.h"
#include "onboarding/Permissions.h"
#include "recordings/RecordingActions.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/GoogleAccountState.h"
#include "services/MeetingPreparation.h"
#include "services/ModelSetup.h"
#include "services/PermissionsWatching.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"
#include "speakers/SpeakerNaming.h"
#include "workspace/WorkspacePage.h"

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace()
{
    // Zero means no timer runs. The tick's callback holds a bare `this`, so it must be cancelled
    // before the object goes.
    if (m_tick)
        TimeSource::shared().cancel(m_tick);
}

void Workspace::attach(Inputs inputs)
{
    // Stored first, because both calls below read the services from `m_inputs`.
    m_inputs = std::move(inputs);
    follow();
    followCurrentMeeting();
    // A second `attach` keeps the timer already running; its callback reads whatever inputs are
    // current.
    if (!m_tick)
        m_tick = TimeSource::shared().repeat(60'000, [this] { refresh(); });
}

// The changes after which the page reads again; a second `attach` follows the new services in place of the old.
void Workspace::follow()
{
    // Dropped before connecting again: attaching twice to the same services would otherwise run
    // each slot twice per signal.
    for (const QMetaObject::Connection& c : m_followed)
        disconnect(c);
    m_followed.clear();
    const Inputs& in = m_inputs;
    auto refreshOn = [this](const auto* sender, auto signal) {
        m_followed.push_back(connect(sender, signal, this, &Workspace::refresh));
    };
    if (Navigation* n = in.navigation)
        for (auto signal : {&Navigation::currentMeetingChanged, &Navigation::sectionChanged, &Navigation::tabChanged})
            refreshOn(n, signal);
    // Settings and the recording meeting are connected here and again below: once so the page
    // recomputes, once so the Recording tab reads again.
    if (in.settings)
        refreshOn(in.settings, &AppSettings::changed);
    if (in.account)
        refreshOn(in.account, &GoogleAccountState::accountChanged);
    if (in.capture) {
        refreshOn(&in.capture->session(), &CaptureSession::recordingMeetingChanged);
        refreshOn(in.capture, &CaptureServicing::waitingTakesChanged);
    }
    // What the Recording tab reads of them.
    auto recordingOn = [this](const auto* sender, auto signal) {
        // Connects signal to signal, so `recordingChanged` goes out once for every source signal,
        // with no merging of bursts as `refresh` does.
        m_followed.push_back(connect(sender, signal, this, &Workspace::recordingChanged));
    };
    if (in.settings)
        recordingOn(in.settings, &AppSettings::changed);
    if (Navigation* n = in.navigation) {
        recordingOn(n, &Navigation::searchOpenChanged);
        recordingOn(n, &Navigation::pendingSeekChanged);
    }
    if (CaptureServicing* c = in.capture) {
        for (auto signal : {&CaptureServicing::stateChanged, &CaptureServicing::redoingTranscriptsChanged,
                            &CaptureServicing::liveTranscriptChanged})
            recordingOn(c, signal);
        for (auto signal : {&CaptureSession::recordingMeetingChanged, &CaptureSession::recordingElapsedChanged,
                            &CaptureSession::captureChanged})
            recordingOn(&c->session(), signal);
    }
    if (in.store)
        recordingOn(in.store, &MeetingStore::meetingChanged);
    if (in.calls)
        recordingOn(in.calls, &CallDetecting::currentChanged);
    if (SpeakerNaming* n = in.recording.speakers) {
        recordingOn(n, &SpeakerNaming::findingChanged);
        recordingOn(n, &SpeakerNaming::transcriptWritten);
        recordingOn(n, &SpeakerNaming::contentChanged);
    }
    // Both the permissions input and its watcher may be missing; either way there is nothing to
    // follow.
    if (Permissions* p = in.recording.permissions ? in.recording.permissions->watcher() : nullptr)
        recordingOn(p, &Permissions::changed);
    if (MeetingStore* s = in.store) {
        m_followed.push_back(connect(s, &MeetingStore::meetingChanged, this, &Workspace::libraryChanged));
        m_followed.push_back(connect(s, &MeetingStore::resourceChanged, this, &Workspace::libraryChanged));
        m_followed.push_back(connect(s, &MeetingStore::personChanged, this, &Workspace::libraryChanged));
        // The page's recompute is queued, while the island's brief is rebuilt within the signal.
        // The three signals above leave that brief alone.
        m_followed.push_back(connect(s, &MeetingStore::meetingsChanged, this, [this] {
            libraryChanged();
            rebuildIslandBrief();
        }));
    }
}

void Workspace::followSummaryQueue()
{
    SummaryServicing* q = m_inputs.summaries;
    if (!q)
        return;
    // The connections made in this method are not put in `m_followed`, so `detach` leaves them in
    // place. They then do nothing: `refresh` returns on `m_detached`, and without a store no brief
    // is built.
    connect(q, &SummaryServicing::summariesChanged, this, &Workspace::refresh);
    connect(q, &SummaryServicing::mailHandlerChanged, this, &Workspace::refresh);
    connect(q, &SummaryServicing::summaryStored, this, [this] {
        refresh();
        rebuildIslandBrief();
    });
    connect(q, &SummaryServicing::availabilityChanged, this, &Workspace::refresh);
    if (MeetingPreparation* p = q->preparation())
        connect(p, &MeetingPreparation::preparationChanged, this, &Workspace::refresh);
    if (ModelSetup* setup = q->modelSetup())
        connect(setup, &ModelSetup::modelsChanged, this, &Workspace::refresh);
    CalendarServicing* calendar = m_inputs.calendar;
    if (!calendar)
        return;
    auto followCalendar = [this, calendar] {
        // The calendar may announce a model that is already followed; the unique connection keeps
        // it from being connected twice. That check works for member function slots, not for
        // lambdas, so the slot must stay a member.
        if (CalendarModel* c = calendar->calendarModel())
            connect(c, &CalendarModel::calendarChanged, this, &Workspace::refresh, Qt::UniqueConnection);
        refresh();
    };
    connect(calendar, &CalendarServicing::calendarModelChanged, this, followCalendar);
    // Run once by hand, as the calendar model may exist already and would then not be announced.
    followCalendar();
}

void Workspace::detach()
{
    // Set first and not cleared again, so a recompute still waiting in the event loop finds it and
    // returns. This makes `detach` final.
    m_detached = true;
    // The token is zeroed as it is cancelled, so the destructor does not cancel it a second time.
    if (m_tick)
        TimeSource::shared().cancel(std::exchange(m_tick, 0));
    for (const QMetaObject::Connection& c : m_followed)
        disconnect(c);
    m_followed.clear();
    m_inputs = Inputs{};
    m_islandMeeting = nullptr;
    m_islandBrief.reset();
    for (WorkspacePage* page : {m_page.get(), m_previousPage.get()})
        if (page)
            page->forgetMeeting();
}

void Workspace::refresh()
{
    if (m_detached)
        return;
    // Done at once rather than queued, so `page` already belongs to the new meeting when this
    // returns; only the recompute waits.
    followCurrentMeeting();
    if (m_refreshQueued)
        return;
    // Three signals in one turn queue one read: the first sets the flag, the other two return
    // above.
    m_refreshQueued = true;
    QPointer<Workspace> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) {
            // Cleared before the read, so a change signalled during the recompute queues another
            // one instead of being lost.
            self->m_refreshQueued = false;
            self->refreshNow();
        }
    }, Qt::QueuedConnection);
}

void Workspace::libraryChanged()
{
    refresh();
}

void Workspace::refreshNow()
{
    if (m_detached)
        return;
    // Called again because this method is also entered directly, without `refresh` before it. A
    // read that is already queued still runs afterwards.
    followCurrentMeeting();
    if (m_page)
        m_page->recompute();
}

void Workspace::followCurrentMeeting()
{
    Meeting* current = currentMeeting();
    // A deleted meeting counts as none open, so its page is left even while navigation still
    // points at it.
    if (current && current->isDeleted())
        current = nullptr;
    // No change, also while no meeting is open: every refresh on Home must not count as the next change and
    // drop the page that is still sliding out.
    if (m_page ? m_page->meeting() == current : current == nullptr)
        return;
    // A page belongs to one meeting: another meeting gets a page of its own. The last page shown is kept until
    // another one is left, so the page that slides out still reads its own meeting (also when the next meeting
    // opens from Home while it is still sliding out).
    if (m_page)
        m_previousPage = std::move(m_page);
    // The move above left `m_page` null, and it stays null on Home. From A to Home to B, A is kept
    // as the previous page and B becomes the page; going on to C keeps B and destroys A.
    if (current)
        m_page = std::make_unique<WorkspacePage>(*this, current);
    // Sent once both pointers are settled, so a listener reads the new page.
    emit pageChanged();
}

BriefContext Workspace::briefContext() const
{
    BriefContext context;
    context.account = account();
    context.upcoming = upcoming();
    return context;
}

std::optional<MeetingBrief> Workspace::brief(Meeting* meeting) const
{
    if (!meeting || meeting->isDeleted() || !m_inputs.store)
        return std::nullopt;
    return MeetingBriefs::brief(*meeting, *m_inputs.store, briefContext());
}

bool Workspace::resolve(const MeetingBrief::Pending& item, bool done)
{
    if (!m_inputs.store)
        return false;
    const bool saved = MeetingBriefs::resolve(item, done, *m_inputs.store);
    if (!saved) {
        qCInfo(lcWorkspace).noquote() << QStringLiteral("couldn't save a ticked task — the library did not take the change");
        setStatus(QStringLiteral("Couldn't save that — the task is still open."), StatusKind::error);
    }
    // Both run after a failed save too, so the page and the island show what the library holds.
    // The page is read now rather than queued, so it is up to date when the caller gets the
    // result. `item` may come from a brief replaced here and must not be read from this point on.
    rebuildIslandBrief();
    refreshNow();
    return saved;
}

void Workspace::setIslandMeeting(Meeting* meeting)
{
    // Arming the same meeting again does not rebuild; changes to it arrive through
    // `rebuildIslandBrief`. Null disarms the island and clears the brief.
    if (meeting == m_islandMeeting)
        return;
    m_islandMeeting = meeting;
    rebuildIslandBrief();
}

void Workspace::rebuildIslandBrief()
{
    std::optional<MeetingBrief> next = m_islandMeeting ? brief(m_islandMeeting) : std::nullopt;
    // Compared by value, so a rebuild that gives the same brief sends no signal.
    if (next == m_islandBrief)
        return;
    m_islandBrief = std::move(next);
    emit islandBriefChanged();
}

void Workspace::setTourStop(const std::optional<QString>& stop)
{
    m_tourStop = stop;
    refresh();
}

RecordingActions* Workspace::makeRecordingActions(Meeting* meeting, QObject* parent) const
{
    // The services are copied in as they are now: actions made before a later `attach` keep the
    // earlier ones. Without a store the media directory stays at its default.
    RecordingActions::Inputs in;
    in.meeting = meeting;
    if (m_inputs.store)
        in.mediaDirectory = m_inputs.store->mediaDirectory();
    in.capture = m_inputs.capture;
    in.status = m_inputs.status;
    in.edits = m_inputs.recording.edits;
    in.files = m_inputs.recording.files;
    return new RecordingActions(std::move(in), parent);
}

void Workspace::setStatus(const QString& text, StatusKind kind) const
{
    // With no status line the message is dropped.
    if (m_inputs.status)
        m_inputs.status->setStatus({text, kind});
}

Meeting* Workspace::currentMeeting() const
{
    return m_inputs.navigation ? m_inputs.navigation->currentMeeting() : nullptr;
}

std::optional<MailAccount> Workspace::account() const
{
    const std::optional<GoogleAccount> signedIn = m_inputs.account ? m_inputs.account->account() : std::nullopt;
    if (!signedIn)
        return std::nullopt;
    return MailAccount{signedIn->email, signedIn->name};
}

std::vector<CalendarMeeting> Workspace::upcoming() const
{
    return m_inputs.calendar ? m_inputs.calendar->upcomingMeetings() : std::vector<CalendarMeeting>{};
}

ModelSetup* Workspace::modelSetup() const { return m_inputs.summaries ? m_inputs.summaries->modelSetup() : nullptr; }

MeetingPreparation* Workspace::preparation() const
{
    return m_inputs.summaries ? m_inputs.summaries->preparation() : nullptr;
}
