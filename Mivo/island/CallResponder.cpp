/*
 * Turns reports of a call's start and end into changes of the island, the capture session and the
 * model downloads. A start looks up the meeting, arms the island, then starts a take or shows a
 * notice with a Record button; an end works out which meeting the call was about before clearing
 * it. The session's call links the two: `startRecording` sets it, and `callEnded` stops a take
 * only if it is set. For the activity card, `meetingActivity` gathers the inputs and `perform`
 * carries out the chosen button.
 */
#include "island/CallResponder.h"

#include "island/IslandState.h"
#include "library/Models.h"
#include "services/AppSettings.h"
#include "services/CallDetecting.h"
#include "services/CallMeeting.h"
#include "services/CaptureServicing.h"
#include "services/LibraryServicing.h"
#include "services/Navigation.h"
#include "services/PermissionsWatching.h"
#include "services/RecordingActivity.h"
#include "services/SummaryServicing.h"

#include <QPointer>

CallResponder::CallResponder(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    // Live notes go through `startRecording` like other takes, so a call detected at that moment
    // also ends them.
    connect(&m_services.island, &IslandState::liveNotesWanted, this, [this] { startRecording(nullptr, true, false); });
    connect(&m_services.island, &IslandState::stopRecordingWanted, this, &CallResponder::stopRecording);
}

void CallResponder::setDetectedMeeting(Meeting* meeting)
{
    if (meeting == m_detectedMeeting)
        return;
    m_detectedMeeting = meeting;
    emit detectedMeetingChanged();
}

void CallResponder::callChanged(const std::optional<DetectedCall>& call)
{
    // Comes before both branches, so a retirement scheduled by an earlier call's end does not act
    // on the island while this report is handled.
    m_services.island.cancelLinger();
    if (call)
        callStarted(*call);
    else
        callEnded();
}

void CallResponder::callStarted(const DetectedCall& call)
{
    IslandState& island = m_services.island;
    // Paused even if a take is already running; both ways out of `callEnded` start the model setup
    // again.
    m_services.summaries.pauseModelDownloads();
    island.setEndedCallMeetingKey(std::nullopt);
    island.dismissJoinNudge();
    // A recovery left by an earlier capture would otherwise still reach the card through
    // `meetingActivity`.
    m_services.capture.session().setCaptureRecovery(std::nullopt);
    Meeting* meeting = CallMeeting::of(call, m_services.library, m_services.calendar);
    setDetectedMeeting(meeting);
    // Sent before the busy check, so readers learn of the call even when the island is left as it
    // is.
    emit captureChanged();
    if (m_services.capture.state().isBusy())
        return; // a take in progress is left alone
    island.setArmedByCall(true);
    island.arm(meeting, false);
    // The meeting may be null here, when none was found for the call. Then, as for a meeting with
    // a script, no panel is chosen.
    if (meeting && !meeting->hasScript())
        island.setPanel(IslandState::Panel::notes);
    // An automatic take gets the meeting found above and replaces the notice; the notice's Record
    // button passes no meeting.
    if (m_services.settings.current().autoRecordMeetings) {
        startRecording(meeting, false, false);
        return;
    }
    QPointer<CallResponder> self(this);
    island.showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a ") + call.platform + QStringLiteral(" call"),
                      IslandState::tint("green"), QStringLiteral("Record"), [self] {
                          if (self)
                              self->startRecording(nullptr, false, false);
                      }, 4.0);
}

void CallResponder::callEnded()
{
    IslandState& island = m_services.island;
    CaptureServicing& capture = m_services.capture;
    CaptureSession& session = capture.session();
    // Read before the stop below, because the key of the ended call is taken first from the
    // meeting being recorded.
    Meeting* recording = session.recordingMeeting();
    // First match wins: the recorded meeting, then the armed island's key, then the detected
    // meeting. An armed island without a meeting key ends the search; the detected meeting is not
    // tried.
    const std::optional<QString> ended = recording ? std::optional<QString>(recording->key())
                                         : island.armed() ? island.meetingKey()
                                         : m_detectedMeeting ? std::optional<QString>(m_detectedMeeting->key())
                                                             : std::nullopt;
    island.setEndedCallMeetingKey(ended);
    setDetectedMeeting(nullptr);
    // A take begun while no call was detected has no call in the session, so it runs on after this
    // one ends.
    if (session.call()) {
        // Cleared before the stop, so a repeated end report finds no call and sends no second
        // stop.
        session.setCall(std::nullopt);
        const auto kind = capture.state().kind();
        if (kind == CaptureState::Kind::recording || kind == CaptureState::Kind::paused)
            stopRecording();
    }
    island.setArmedByCall(false);
    emit captureChanged();
    // The state is read afresh after the stop. The island is disarmed at once only if the capture
    // is idle, no script is open and it shows the ended call's family; if a script is open, for
    // example, it lingers instead.
    if (!capture.state().isBusy() && !island.scriptOpen() && island.showsFamilyOf(ended)) {
        island.disarm(QStringLiteral("call ended"));
        m_services.summaries.continueModelSetup();
        return;
    }
    island.scheduleLingerRetirement(ended);
    m_services.summaries.continueModelSetup();
}

void CallResponder::offerPossibleCall(const DetectedCall& call)
{
    if (m_services.capture.state().isBusy())
        return;
    QPointer<CallResponder> self(this);
    m_services.island.showNotice(QStringLiteral("phone.fill"), QStringLiteral("In a call on ") + call.platform + QLatin1Char('?'),
                                 IslandState::tint("green"), QStringLiteral("Record"), [self, call] {
                                     if (!self)
                                         return;
                                     self->m_services.calls.adopt(call); // reports the call through callChanged first
                                     // Checked a second time: with automatic recording on, `adopt`
                                     // has already led to a take through `callStarted`, and this
                                     // would ask for another.
                                     if (!self->m_services.capture.state().isBusy())
                                         self->startRecording(nullptr, false, false);
                                 }, 12.0);
}

void CallResponder::startRecording(Meeting* meeting, bool notesOnly, bool force)
{
    CaptureServicing& capture = m_services.capture;
    // The take belongs to the call detected now: its end stops the take.
    if (!capture.state().isBusy())
        capture.session().setCall(m_services.calls.current());
    // Reached while busy too; the session then keeps the call it already had, and the capture
    // decides what the request means.
    capture.startRecording(meeting, notesOnly, force);
}

void CallResponder::stopRecording() { m_services.capture.stopRecording(); }

std::optional<MeetingActivity> CallResponder::meetingActivity() const
{
    const CaptureSession& session = m_services.capture.session();
    Meeting* justSaved = session.justSaved();
    // The recorded meeting comes before the detected one, and the one just saved is used only when
    // neither exists. Without any meeting the title falls back to the call's platform, then to a
    // plain "Meeting".
    Meeting* meeting = session.recordingMeeting() ? session.recordingMeeting() : m_detectedMeeting ? m_detectedMeeting : justSaved;
    const auto call = m_services.calls.current();
    RecordingActivity::Inputs in;
    in.captureState = m_services.capture.state();
    in.isStarting = session.isStarting();
    in.call = call;
    in.meetingTitle = meeting ? meeting->title() : call ? call->platform + QStringLiteral(" call") : QStringLiteral("Meeting");
    in.meetingKey = meeting ? std::optional<QString>(meeting->key()) : std::nullopt;
    in.elapsed = session.recordingElapsed();
    in.microphoneLimited = session.microphoneLimited();
    in.screenLimited = session.screenLimited();
    in.transcriptWaitsForModel = session.transcriptWaitsForModel();
    // Set whenever something was just saved, even if the card's title and key come from another
    // meeting.
    in.justSavedKey = justSaved ? std::optional<QString>(justSaved->key()) : std::nullopt;
    in.recovery = session.captureRecovery();
    in.autoRecord = m_services.settings.current().autoRecordMeetings;
    return RecordingActivity::resolve(in);
}

void CallResponder::perform(const MeetingActivity::Action& action)
{
    if (std::holds_alternative<MeetingActivity::Record>(action) || std::holds_alternative<MeetingActivity::Retry>(action)) {
        startRecording(nullptr, false, false);
    } else if (std::holds_alternative<MeetingActivity::AllowScreenRecording>(action)) {
        m_services.permissions.requestScreenRecording();
    } else if (const auto* open = std::get_if<MeetingActivity::OpenMeeting>(&action)) {
        // The card carries a key, not a pointer, so the meeting is looked up at the click. If it
        // is not found, nothing opens and the recovery stays.
        Meeting* meeting = m_services.library.fetch(open->key);
        if (!meeting)
            return;
        CaptureSession& session = m_services.capture.session();
        // Opening the interrupted meeting settles its recovery. One for another meeting, or of
        // another kind, is kept.
        if (const auto& recovery = session.captureRecovery())
            if (const auto* i = std::get_if<CaptureRecovery::Interrupted>(&recovery->value); i && i->meetingKey == open->key)
                session.setCaptureRecovery(std::nullopt);
        m_services.navigation.openMeeting(meeting, open->tab);
    }
    // allowMicrophone and reopen belong to the permission flow, which this build does not have yet.
}
