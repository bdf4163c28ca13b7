// The application model: what a detected call means (its meeting, the island, an automatic take or a notice), the
// possible-call offer, and the activity card.
#include "core/AppModel.h"

#include "core/RecordingActivity.h"
#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "library/MeetingStore.h"

#include <QPointer>
#include <QUrl>

namespace {
// Exact comparison of host and path (query and fragment ignored), as calendar join links are stored.
bool sameJoinLink(const QString& a, const QUrl& b)
{
    // Scheme and port play no part either. The path must match to the letter: "/abc" and "/abc/"
    // count as different links.
    const QUrl ua(a);
    if (!ua.isValid() || !b.isValid())
        return false;
    return ua.host() == b.host() && ua.path() == b.path();
}
} // namespace

// Goes from the most specific match to the least: the next calendar event with the same link, a
// library meeting with that address, then a newly recorded one. A call without an address skips
// all of this and gets the platform's quick meeting. Without a library the result is null unless
// the calendar event matched, so callers must accept null.
Meeting* AppModel::meetingOfCall(const DetectedCall& call)
{
    MeetingStore* library = store().meetingStore();
    if (call.meetingAddress.isEmpty())
        return library ? library->quickMeet(call.platform) : nullptr;
    const QDateTime now = TimeSource::shared().now();
    // A link can be reused for weeks, so it only counts within 12 hours (43,200 seconds) of the
    // start, on either side. secsTo is negative once the event has begun, hence the absolute
    // value: a start 3 hours ago gives -10,800 and matches, while the same link tomorrow at this
    // time gives 86,400 and doesn't.
    if (const auto next = calendar().nextMeeting();
        next && next->joinURL && sameJoinLink(call.meetingAddress, *next->joinURL) &&
        std::abs(now.secsTo(next->start)) < 43'200)
        return store().workspace(*next);
    if (!library)
        return nullptr;
    // The address came from another application: it reaches the library only as a bound value.
    if (Meeting* linked = library->meetingWithURL(call.meetingAddress))
        return linked;
    return library->record(call.meetingAddress,
                           call.platform + QStringLiteral(" call · ") + DateFormat::format(now, QStringLiteral("d MMM, h:mm a")),
                           MeetingSource::panel);
}

// Handles both ends of a call: a value means one was detected, nullopt that it is over. The linger
// is cancelled first in either case, so a retirement scheduled for an earlier call can't take away
// the island this one is using.
void AppModel::callChanged(const std::optional<DetectedCall>& call)
{
    m_island->cancelLinger();
    if (call) {
        summaries().pauseModelDownloads();
        m_island->setEndedCallMeetingKey(std::nullopt);
        m_island->dismissJoinNudge();
        capture().session().setCaptureRecovery(std::nullopt);
        Meeting* meeting = meetingOfCall(*call);
        setDetectedMeeting(meeting);
        // Emitted before the busy check, because the detected meeting has changed for the views
        // even when a running take keeps the island as it is.
        emit captureChanged();
        if (capture().state().isBusy())
            return; // a take in progress is left alone
        m_island->setArmedByCall(true);
        m_island->arm(meeting, false);
        if (meeting && !meeting->hasScript())
            m_island->setPanel(IslandState::Panel::notes);
        // With automatic recording the take starts at once on the meeting just found, and no
        // notice is shown.
        if (settings().autoRecordMeetings) {
            startRecording(meeting, false, false);
            return;
        }
        QPointer<AppModel> self(this);
        m_island->showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a ") + call->platform + QStringLiteral(" call"),
                             IslandState::tint("green"), QStringLiteral("Record"), [self] {
                                 // No meeting is named here; the capture can read the detected one
                                 // through the inputs set in attachCapture.
                                 if (self)
                                     self->startRecording(nullptr, false, false);
                             }, 4.0);
        return;
    }

    CaptureSession& session = capture().session();
    Meeting* recording = session.recordingMeeting();
    // Settled before anything below is cleared, since setDetectedMeeting(nullptr) would remove the
    // last fallback. The recorded meeting wins over the armed island's, and that one over the
    // detected meeting.
    const std::optional<QString> ended = recording ? std::optional<QString>(recording->key())
                                         : m_island->armed() ? m_island->meetingKey()
                                         : m_detectedMeeting ? std::optional<QString>(m_detectedMeeting->key())
                                                             : std::nullopt;
    m_island->setEndedCallMeetingKey(ended);
    setDetectedMeeting(nullptr);
    // startRecording stores the call with the take, so a take begun outside a call has none and
    // runs on when some call ends. The stored call is dropped before the stop, and only a
    // recording or paused take is stopped.
    if (session.call()) {
        session.setCall(std::nullopt);
        const auto kind = capture().state().kind();
        if (kind == CaptureState::Kind::recording || kind == CaptureState::Kind::paused)
            stopRecording();
    }
    m_island->setArmedByCall(false);
    emit captureChanged();
    // The state is read afresh, after the stop above. The island goes at once only if the capture
    // is no longer busy, no script is open and the island still shows the ended meeting's family;
    // otherwise it lingers and is retired later.
    if (!capture().state().isBusy() && !m_island->scriptOpen() && m_island->showsFamilyOf(ended)) {
        m_island->disarm(QStringLiteral("call ended"));
        summaries().continueModelSetup();
        return;
    }
    m_island->scheduleLingerRetirement(ended);
    summaries().continueModelSetup();
}

// For a call that is only suspected: nothing is adopted until the user presses Record, and the
// notice stays 12 seconds instead of the 4 given to a certain call. A busy capture suppresses the
// offer.
void AppModel::offerPossibleCall(const DetectedCall& call)
{
    if (capture().state().isBusy())
        return;
    QPointer<AppModel> self(this);
    m_island->showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a call on ") + call.platform + QLatin1Char('?'),
                         IslandState::tint("green"), QStringLiteral("Record"), [self, call] {
                             if (!self)
                                 return;
                             self->calls().adopt(call); // reports the call through callChanged first
                             // With automatic recording on, callChanged has already asked for a
                             // take during adopt, so a second start is made only if the capture is
                             // still not busy.
                             if (!self->capture().state().isBusy())
                                 self->startRecording(nullptr, false, false);
                         }, 12.0);
}

// While a take is in progress its stored call is left alone, so a repeated request can't tie it to
// a different call. Outside a call, current() is empty and the take is tied to none.
void AppModel::startRecording(Meeting* meeting, bool notesOnly, bool force)
{
    // The take belongs to the call detected now: its end stops the take.
    if (!capture().state().isBusy())
        capture().session().setCall(calls().current());
    capture().startRecording(meeting, notesOnly, force);
}

void AppModel::stopRecording() { capture().stopRecording(); }

// Collects one snapshot of the capture, call and library state; RecordingActivity::resolve alone
// decides which card results, if any.
std::optional<MeetingActivity> AppModel::meetingActivity() const
{
    const CaptureSession& session = capture().session();
    Meeting* justSaved = session.justSaved();
    // A take in progress names the card first, then the detected meeting, then the one just saved.
    // With none of them the title falls back to the call's platform, and to "Meeting" without a
    // call.
    Meeting* meeting = session.recordingMeeting() ? session.recordingMeeting() : m_detectedMeeting ? m_detectedMeeting : justSaved;
    const auto call = calls().current();
    RecordingActivity::Inputs in;
    in.captureState = capture().state();
    in.isStarting = session.isStarting();
    in.call = call;
    in.meetingTitle = meeting ? meeting->title() : call ? call->platform + QStringLiteral(" call") : QStringLiteral("Meeting");
    in.meetingKey = meeting ? std::optional<QString>(meeting->key()) : std::nullopt;
    in.elapsed = session.recordingElapsed();
    in.microphoneLimited = session.microphoneLimited();
    in.transcriptWaitsForModel = session.transcriptWaitsForModel();
    in.justSavedKey = justSaved ? std::optional<QString>(justSaved->key()) : std::nullopt;
    in.recovery = session.captureRecovery();
    in.autoRecord = settings().autoRecordMeetings;
    return RecordingActivity::resolve(in);
}

void AppModel::perform(const MeetingActivity::Action& action)
{
    if (std::holds_alternative<MeetingActivity::Record>(action) || std::holds_alternative<MeetingActivity::Retry>(action)) {
        startRecording(nullptr, false, false);
    } else if (std::holds_alternative<MeetingActivity::AllowScreenRecording>(action)) {
        permissions().requestScreenRecording();
    } else if (const auto* open = std::get_if<MeetingActivity::OpenMeeting>(&action)) {
        // The action holds a key, not a pointer, so the meeting is looked up again and may no
        // longer exist.
        Meeting* meeting = store().fetch(open->key);
        if (!meeting)
            return;
        CaptureSession& session = capture().session();
        // Opening the meeting settles its interrupted-take notice. A recovery of another kind, or
        // one about another meeting, stays.
        if (const auto& recovery = session.captureRecovery())
            if (const auto* i = std::get_if<CaptureRecovery::Interrupted>(&recovery->value); i && i->meetingKey == open->key)
                session.setCaptureRecovery(std::nullopt);
        navigation().openMeeting(meeting, open->tab);
    }
    // allowMicrophone and reopen belong to the permission flow, which this build does not have yet.
}
