// The application's recording: starting a take and filing it.
#include "services/DesktopCapture.h"

#include "base/DateFormat.h"
#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "platform/DesktopSession.h"
#include "preferences/DesktopTexts.h"
#include "services/CallDetecting.h"
#include "services/LibraryServicing.h"
#include "services/LiveRecall.h"
#include "services/Notifier.h"
#include "services/PermissionsWatching.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/SpeakingSpan.h"
#include "speech/WhisperPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString liveNotesNeedAModel() { return QStringLiteral("Live notes need the speech model; it downloads after the call"); }

// The options with one speech engine for the live path and the redos.
DesktopCapture::Options sharingOneEngine(DesktopCapture::Options options)
{
    // An engine given in the options wins, then the one given to the capture service, and with
    // neither a new pool is made. It is written back to both places, so that dropSpeechModel
    // unloads the same pool the live path uses and no second model takes up memory.
    if (!options.whisper)
        options.whisper = options.service.whisper ? options.service.whisper : std::make_shared<WhisperPool>();
    options.service.whisper = options.whisper;
    return options;
}

} // namespace

DesktopCapture::DesktopCapture(QObject* parent) : DesktopCapture(Options{}, parent) {}

// The service is built from m_options.service, so the class must keep m_options declared ahead of
// m_service: members are initialised in the order of their declaration, not in the order written
// here.
DesktopCapture::DesktopCapture(Options options, QObject* parent)
    : CaptureServicing(parent), m_options(sharingOneEngine(std::move(options))), m_service(std::make_unique<CaptureService>(m_options.service))
{
    connect(m_service.get(), &CaptureService::stateChanged, this, &CaptureServicing::stateChanged);
    connect(m_service.get(), &CaptureService::transcriptChanged, this, &CaptureServicing::liveTranscriptChanged);
}

DesktopCapture::~DesktopCapture()
{
    // This asks the running redos to stop; the loop does not wait for them.
    for (auto& [key, redo] : m_redoTasks)
        redo->stop.request_stop();
}

void DesktopCapture::attach(Inputs inputs)
{
    // Until now the functions in m_inputs are empty, and calling an empty std::function throws.
    // m_attached is what the other methods test before they call one.
    m_inputs = std::move(inputs);
    m_attached = true;
}

// Null without a library service and also while that service has no store, so a caller has to test
// the result before filing anything.
MeetingStore* DesktopCapture::library() const { return m_inputs.library ? m_inputs.library->meetingStore() : nullptr; }

QString DesktopCapture::mediaPath(const QString& name) const
{
    MeetingStore* store = library();
    // An empty path means that no library is open.
    return store ? QDir(store->mediaDirectory()).filePath(name) : QString();
}

QString DesktopCapture::durationLabel(double seconds)
{
    // Units are cut down, not rounded: 59.9 seconds give "59s", 3599 give "59 min", 3600 give "1h"
    // and 5400 give "1h 30m". A negative, infinite or NaN duration counts as zero and gives "0s".
    const double s = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    if (s < 60)
        return QString::number(qint64(s)) + QLatin1Char('s');
    if (s < 3600)
        return QString::number(qint64(s / 60)) + QStringLiteral(" min");
    const qint64 minutes = qint64(s / 60);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    return rest == 0 ? QString::number(hours) + QLatin1Char('h')
                     : QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

bool DesktopCapture::callStillCurrent(const std::optional<DetectedCall>& call) const
{
    // A take started without a call has no call that could end, so it counts as current. Otherwise
    // the detector's present call must compare equal to the one the take began with; leaving it
    // and moving to a different one both count as its end.
    if (!call)
        return true;
    const auto now = m_inputs.calls->current();
    return now && *now == *call;
}

// ---- helpers the start uses ----

Meeting* DesktopCapture::recordingTarget(Meeting* explicitMeeting)
{
    // The candidates are tried in a fixed order and the first hit wins: the given meeting, the
    // detected call's, the tour's substitute, the island's, a recent quick meeting, the island's
    // again, the open page's, the calendar's next one and last the workspace used before. Moving a
    // step changes where takes are filed.
    if (explicitMeeting)
        return explicitMeeting;
    if (!m_attached)
        return nullptr;
    const Inputs& in = m_inputs;
    if (Meeting* detected = in.detectedMeeting())
        return detected;
    // During the tour's pretend call the island holds the sample, which never receives a take or a note: the
    // next meeting's record, or none.
    if (in.tourCallOn && in.tourCallOn()) {
        const auto next = in.nextMeeting();
        Meeting* workspace = next && in.library ? in.library->workspace(*next) : nullptr;
        // The calendar's next meeting may itself be the sample, so its key is refused as well. The
        // branch returns either way; during the pretend call nothing falls through to the
        // candidates below.
        return workspace && workspace->key() != SampleMeeting::key ? workspace : nullptr;
    }
    // The island armed by the user (not by a call), or any island during a take.
    if (Meeting* island = in.islandMeeting(); island && (!in.islandArmedByCall() || state().isBusy()))
        return island;
    if (MeetingStore* store = library(); store) {
        if (const std::optional<QString> link = in.lastQuickLink()) {
            Meeting* quick = store->meetingWithURL(*link);
            const QDateTime now = TimeSource::shared().now();
            // A quick meeting stays a candidate for three hours after it was made (10,800
            // seconds). After that the link is taken as left over from an earlier call.
            if (quick && quick->isQuickMeet() && quick->createdAt().secsTo(now) < 10'800) {
                const auto next = in.nextMeeting();
                // A scheduled meeting that started after the quick one was made and is still on
                // pushes it aside. With a quick meeting made at 10:00 and a scheduled one from
                // 11:00 to 12:00, a take at 10:50 goes to the quick meeting, while one at 11:15
                // moves on to the candidates below.
                const bool laterUnderWay = next && next->start <= now && now < next->end && next->start > quick->createdAt();
                if (!laterUnderWay)
                    return quick;
            }
        }
    }
    // Here an island armed by a call counts too. It was passed over above so that a recent quick
    // meeting could go first.
    if (Meeting* island = in.islandMeeting())
        return island;
    if (Meeting* current = in.openMeeting())
        return current;
    if (const auto next = in.nextMeeting())
        if (Meeting* workspace = in.library->workspace(*next))
            return workspace;
    if (const QString last = in.lastWorkspace(); !last.isEmpty())
        return in.library->fetch(last);
    return nullptr;
}

QString DesktopCapture::adHocRecordingTitle() const
{
    const QDateTime now = TimeSource::shared().now();
    if (m_attached) {
        if (const auto next = m_inputs.nextMeeting()) {
            const bool underWay = next->start <= now && now < next->end;
            // Less than ten minutes on either side of the start: nine minutes ahead (540 seconds)
            // counts, ten (600) does not. A meeting that started nine minutes ago still lends its
            // title even if it has already ended.
            const bool soon = std::abs(now.secsTo(next->start)) < 600;
            if (underWay || soon)
                return next->displayTitle();
        }
    }
    return QStringLiteral("Recording · ") + DateFormat::format(now, QStringLiteral("d MMM, h:mm a"));
}

QStringList DesktopCapture::vocabulary(Meeting* meeting) const
{
    // Gathers the words the capture gets as its vocabulary: the user's name, the names of the
    // meeting's people, the longer words of its title and the keywords of its prompts. Without a
    // meeting just the user's name is left, and before attach not even that.
    QStringList words;
    if (const auto account = m_attached ? m_inputs.account() : std::nullopt)
        words << account->displayName();
    if (!meeting)
        return words;
    for (const Person* person : meeting->people())
        words << person->displayName();
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    // The title is split at everything that is not a letter or a digit, and pieces of up to three
    // characters are dropped: "Weekly sync: Q3 roadmap" gives "Weekly", "sync" and "roadmap".
    for (const QString& piece : meeting->title().split(separators, Qt::SkipEmptyParts))
        if (piece.size() > 3)
            words << piece;
    // Then the script's keywords: the words that set each prompt apart.
    words << LiveRecall(meeting->prompts()).allKeywords();
    return words;
}

void DesktopCapture::stopTranscriptRedos()
{
    // With no redo running there is nothing to stop, and the user gets no message about it.
    if (m_redoTasks.empty())
        return;
    qCInfo(lcRedo).noquote() << QStringLiteral("stopped for a call");
    // The entries stay in the map after the request, so dropSpeechModel goes on refusing until
    // they have been taken out elsewhere.
    for (auto& [key, redo] : m_redoTasks)
        redo->stop.request_stop();
    emit statusReported(StatusMessage::neutral(QStringLiteral("Transcript redo stopped for the call. Try it again afterwards.")));
}

// ---- starting ----

void DesktopCapture::startRecording(Meeting* meeting, bool notesOnly, bool force)
{
    if (!m_attached)
        return;
    qCInfo(lcRecord).noquote() << QStringLiteral("requested — state=") + state().description() +
                                      QStringLiteral(" notesOnly=") + boolText(notesOnly) + QStringLiteral(" force=") + boolText(force);
    const auto call = m_inputs.calls->current();
    // Without a call a take starts only when it is forced.
    if (!force && !call) {
        emit statusReported(StatusMessage::neutral(QStringLiteral("Recording starts when you join a call")));
        qCInfo(lcRecord).noquote() << QStringLiteral("refused — no call detected");
        return;
    }
    Meeting* explicitMeeting = meeting ? meeting : call ? m_inputs.detectedMeeting() : nullptr;
    // The target is settled now and kept in m_pending, so a change of the island or the open page
    // while the capture starts does not move the take to another meeting.
    Meeting* target = recordingTarget(explicitMeeting);
    // Both tests are needed: the session is marked as starting before the capture has been asked
    // for anything, so a second request in that stretch is refused although the capture's own
    // state is not busy yet.
    if (state().isBusy() || m_session.isStarting()) {
        qCInfo(lcRecord).noquote() << QStringLiteral("IGNORED — capture already active (") + state().description() + QLatin1Char(')');
        emit statusReported(StatusMessage::error(QStringLiteral("Already recording")));
        return;
    }
    if (notesOnly && !m_service->hasSpeechModel()) {
        // Live notes keep no movie: all they hold is what the speech model writes down, so without a model on
        // this computer such a take would keep nothing while saying it listens. None starts; the model is asked
        // for, and the setup fetches it once the call is over (never during one).
        qCInfo(lcRecord).noquote() << QStringLiteral("refused — live notes need a speech model");
        emit statusReported(StatusMessage::error(liveNotesNeedAModel()));
        emit noticeReported(QStringLiteral("waveform.badge.plus"), liveNotesNeedAModel(), 6.0, QStringLiteral("amber"));
        emit speechModelWanted();
        return;
    }
    // Redos are stopped after the last refusal above, so a request that is turned down leaves them
    // running.
    stopTranscriptRedos();
    // Each way out of the start has to clear this flag again, as prepareStart, startFailed,
    // startWithdrawn and runStart do. Left set, it would have every later request refused as
    // already recording.
    m_session.setStarting(true);
    m_session.setCaptureRecovery(std::nullopt);
    m_session.setMicrophoneLimited(false);
    m_session.setScreenLimited(false);
    m_session.setTranscriptWaitsForModel(false);
    m_session.setCall(call);
    // The record of the last start is dropped as a whole. Its created meeting is still set after a
    // start that succeeded, and without the reset a failure of this start could delete that
    // earlier take's meeting.
    m_pending = PendingStart{};
    m_pending.call = call;
    m_pending.target = target;
    m_pending.notesOnly = notesOnly;
    // The task is not awaited. A QCoro task begins at once, so prepareStart has run by the time
    // this returns, and the remainder continues from the event loop.
    runStart();
}

QCoro::Task<> DesktopCapture::runStart()
{
    // This object may be destroyed while the capture is starting. The guard turns null then, and
    // it is tested after the wait before the outcome is acted on.
    QPointer<DesktopCapture> self(this);
    if (!prepareStart())
        co_return;
    // The handlers below just note how the start ended, and the outcome is acted on after the try.
    // Withdrawal has its own handler ahead of the general one, so a start the user gave up is not
    // reported as a failure.
    std::optional<QString> file;
    QString failure;
    bool failed = false;
    bool withdrawn = false;
    try {
        // The task is made before it is awaited: no temporaries live inside the co_await (a g++ 12 trap).
        QCoro::Task<std::optional<QString>> starting = m_service->start(m_pending.request);
        file = co_await std::move(starting);
    } catch (const CaptureStartWithdrawn&) {
        withdrawn = true;
    } catch (...) {
        failed = true;
        failure = friendly(std::current_exception());
    }
    if (!self)
        co_return;
    if (withdrawn) {
        startWithdrawn();
        co_return;
    }
    if (failed) {
        startFailed(failure);
        co_return;
    }
    // This runs even if the call has ended meanwhile, because it stores the movie's name and the
    // recording meeting, which runStop needs to file the take.
    started(file);
    if (!callStillCurrent(m_pending.call)) {
        // The call ended while the capture was starting: the take is stopped and filed at once.
        co_await runStop({});
        if (self)
            m_session.setStarting(false);
        co_return;
    }
    m_session.setStarting(false);
}

// Checks the permission and the call, settles the meeting the take is filed under and builds the
// request in m_pending. False means that the start is over and the starting flag already cleared,
// so runStart simply returns.
bool DesktopCapture::prepareStart()
{
    PermissionsWatching& permissions = *m_inputs.permissions;
    // The desktop asks for no microphone permission: the sound server gives the input or reports it missing.
    if (!permissions.mayCaptureScreen()) {
        qCInfo(lcRecord).noquote() << QStringLiteral("no Screen Recording — prompting");
        permissions.requestScreenRecording();
        m_session.setCaptureRecovery(CaptureRecovery::screenRecording());
        // A Wayland desktop is refused the screen only when its portal shares none: nothing can be allowed there.
        const bool nothingToAllow = DesktopSession::isWayland();
        emit statusReported(StatusMessage::error(nothingToAllow ? DesktopTexts::screenNotOffered()
                                                                : QStringLiteral("Allow Screen Recording, then reopen Mivo")));
        m_inputs.notifier->post(QStringLiteral("Mivo needs Screen Recording"),
                          nothingToAllow ? DesktopTexts::screenNotOfferedLine()
                                         : QStringLiteral("It captures the call and the other side's audio. Allow it in the "
                                                          "desktop's settings, then reopen Mivo."),
                          std::nullopt, Notifier::Destination::recording, true);
        m_session.setStarting(false);
        return false;
    }
    qCInfo(lcRecord).noquote() << QStringLiteral("permissions ok, starting capture…");
    // Tested before a meeting is made, so a call that is already over leaves no empty record in
    // the library.
    if (m_pending.call && !callStillCurrent(m_pending.call)) {
        qCInfo(lcRecord).noquote() << QStringLiteral("call ended before capture began");
        m_session.setStarting(false);
        return false;
    }
    MeetingStore* store = library();
    Meeting* meeting = m_pending.target;
    if (!meeting && store) {
        meeting = store->adHocMeeting(adHocRecordingTitle());
        // Only a record made for this start may go into created, because startFailed and
        // startWithdrawn delete whatever it holds. A meeting that was there before must stay out
        // of it.
        m_pending.created = meeting;
    }
    // A meeting that already has a recording or a transcript keeps them: the new take gets a
    // record of its own, and that record, not the target, is the one deleted if the start fails.
    if (meeting && store && (meeting->hasRecording() || meeting->transcriptFilename())) {
        if (Meeting* take = store->newTake(meeting)) {
            meeting = take;
            m_pending.created = take;
        }
    }
    const Settings& settings = m_inputs.settings();
    if (meeting && store) {
        store->repairResourceAttachments(meeting);
        store->applyPins(settings.pinnedResources, meeting);
    }
    m_pending.meeting = meeting;
    // The callbacks are in place before the capture is started, so a sudden stop right after it
    // begins is already heard.
    installCallbacks();

    CaptureService::StartRequest request;
    // Without an open library the capture still gets a folder to write to, the temporary one.
    request.folder = store ? store->mediaDirectory() : QDir::tempPath();
    request.locale = settings.speechLocale();
    // "auto" means detection: the capture settles the language and the detected one is stored.
    const QString language = settings.transcriptLanguage;
    request.language = language == QLatin1String("auto") || language.isEmpty() ? std::nullopt : std::optional<QString>(language);
    request.vocabulary = vocabulary(meeting);
    request.notesOnly = m_pending.notesOnly;
    m_pending.request = std::move(request);
    return true;
}

void DesktopCapture::startFailed(const QString& message)
{
    emit statusReported(StatusMessage::error(message));
    m_session.setCaptureRecovery(CaptureRecovery::startFailed(message));
    if (Meeting* created = m_pending.created; created && library()) {
        library()->deleteMeeting(created, false);
        emit recordingsChanged();
    }
    m_pending.created = nullptr;
    // The permission reads as granted and yet the failure speaks of screen recording, so the grant
    // is taken as stale. Live notes are left out, as they record no screen. The test rests on the
    // wording of the message, in any letter case; changing that text changes what is found here.
    if (m_inputs.permissions->mayCaptureScreen() && !m_pending.notesOnly && message.contains(QStringLiteral("screen recording"), Qt::CaseInsensitive)) {
        qCInfo(lcRecord).noquote() << QStringLiteral("the desktop refused the screen although it is allowed");
        m_inputs.permissions->screenRecordingStale();
    }
    m_session.setStarting(false);
}

// Stopped (or quit) before the take began: the meeting made for it goes again, and nothing is reported as failed.
void DesktopCapture::startWithdrawn()
{
    qCInfo(lcRecord).noquote() << QStringLiteral("stopped before the take began — nothing recorded");
    if (Meeting* created = m_pending.created; created && library()) {
        library()->deleteMeeting(created, false);
        emit recordingsChanged();
    }
    m_pending.created = nullptr;
    m_session.setStarting(false);
}

void DesktopCapture::started(const std::optional<QString>& file)
{
    Meeting* meeting = m_pending.meeting;
    // Without a file from the capture the meeting's video name stays as it is.
    if (meeting && file)
        meeting->setVideoFilename(*file);
    // Saved now and not just at the end, so the library already names the movie while it is being
    // written.
    m_inputs.library->save();
    if (!m_pending.notesOnly)
        startSpeakingSpans();
    // Set before the call is tested again: finishRecording files under this meeting, and without
    // it a take whose call has just ended would get a new record.
    m_session.setRecordingMeeting(meeting);
    emit recordingsChanged();
    // The call may have ended during the start. Leaving here skips the ticker and the messages of
    // a running take; runStart makes the same test next and stops the take.
    if (!callStillCurrent(m_pending.call))
        return; // filed at once by the caller
    // The island shows the take's meeting (and, for live notes, opens on the notes) before the take's notice.
    emit takeStarted(meeting, m_pending.notesOnly);
    startTicker();
    m_session.setCaptureRecovery(std::nullopt);
    if (m_pending.notesOnly) {
        emit statusReported(StatusMessage::ok(QStringLiteral("Listening")));
        emit noticeReported(QStringLiteral("waveform"), QStringLiteral("Live notes on"), 4.0, QStringLiteral("green"));
    } else if (!m_service->transcribesLive()) {
        // Recorded now, written down from the movie once the model is ready (finishRecording queues the take).
        m_session.setTranscriptWaitsForModel(true);
        emit statusReported(StatusMessage::ok(QStringLiteral("Recording")));
        emit noticeReported(QStringLiteral("record"), QStringLiteral("Recording — transcript comes later"), 6.0,
                            QStringLiteral("red"));
        emit speechModelWanted();
    } else {
        emit statusReported(StatusMessage::ok(QStringLiteral("Recording")));
        emit noticeReported(QStringLiteral("record"), QStringLiteral("Recording started"), 4.0, QStringLiteral("red"));
    }
    // The limits are reported after the plain "Recording" status, so the warning is what the
    // status line receives last. When both the screen and the microphone are missing, the
    // microphone's message comes last.
    if (!m_pending.notesOnly && m_service->screenRefused()) {
        // The desktop's chooser was dismissed: the call and the voice are recorded, the screen is not, and the
        // next take asks again (nothing of the refusal is kept).
        m_session.setScreenLimited(true);
        emit statusReported(StatusMessage::error(QStringLiteral("Recording without the screen — it wasn't shared")));
        emit noticeReported(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Recording the call without the screen"), 6.0,
                            QStringLiteral("amber"));
        m_inputs.notifier->post(QStringLiteral("Screen not shared"),
                                QStringLiteral("Mivo is recording the call and your voice, but not the screen. The next recording asks "
                                               "the desktop again."),
                                std::nullopt, Notifier::Destination::recording, true);
    }
    if (m_service->recordsWithoutMicrophone()) {
        // The desktop gives Mivo no microphone: the call and the screen are recorded, the user's voice is not.
        m_session.setMicrophoneLimited(true);
        emit statusReported(StatusMessage::error(QStringLiteral("Recording without your mic — allow Microphone in Settings")));
        m_inputs.notifier->post(QStringLiteral("Microphone not allowed"), QStringLiteral("Mivo will record the call and screen, but not your voice."),
                                std::nullopt, Notifier::Destination::recording, true);
    }
    qCInfo(lcRecording).noquote() << QStringLiteral("started for ") + (meeting ? meeting->title() : QStringLiteral("a new meeting")) +
                                         (m_pending.notesOnly ? QStringLiteral(" (listening only)") : QString());
}

void DesktopCapture::startTicker()
{
    // The ticker's functions hold the bare service pointer, so the ticker must not run once the
    // service is gone. The level is the louder of the two sources: 0.2 from the microphone and 0.6
    // from the call give 0.6.
    CaptureService* service = m_service.get();
    m_session.startTicker([service] { return service->elapsedNow(); },
                          [service] { return std::max(service->micLevel(), service->systemLevel()); });
}

void DesktopCapture::startSpeakingSpans()
{
    const auto& call = m_session.call();
    const auto began = m_service->recordingBegan();
    // Without a call, a meeting address or a known beginning of the recording there is nothing to
    // watch, so an application's own call, which has no address, gets no speaking spans.
    if (!call || call->meetingAddress.isEmpty() || !began)
        return;
    QStringList own;
    if (const auto account = m_inputs.account()) {
        if (account->name && !account->name->isEmpty())
            own << *account->name;
        own << account->email;
    }
    if (!m_inputs.speakingSpans)
        return;
    ActiveSpeakerWatcher& watcher = *m_inputs.speakingSpans;
    watcher.start(call->bundleIdentifier, *began, own);
    // The watcher may not have begun, so its own answer is kept. finishRecording asks it for spans
    // only when this flag is set.
    m_watchingSpeakers = watcher.watching();
}

void DesktopCapture::installCallbacks()
{
    // The service keeps these callbacks after this method returns, so each holds a guarded pointer
    // and tests it. Setting them at every start replaces the earlier ones and does not add to
    // them.
    QPointer<DesktopCapture> self(this);
    // A capture that ended by itself does not go through runStop; its lines and the state of its
    // file come straight to finishRecording, marked as unexpected.
    m_service->onUnexpectedStop = [self](double duration, const std::vector<TranscriptLine>& lines, bool fileIsGood) {
        if (self)
            self->finishRecording(duration, lines, fileIsGood, true);
    };
    m_service->onMicChanged = [self](const QString& name) {
        if (self)
            emit self->noticeReported(QStringLiteral("mic.fill"), QStringLiteral("Mic changed to ") + name, 4.0, QStringLiteral("island.link"));
    };
    m_service->onRestarted = [self] {
        if (self)
            emit self->noticeReported(QStringLiteral("record.circle"), QStringLiteral("Recording picked back up"), 4.0, QStringLiteral("island.link"));
    };
    m_service->onMicSilent = [self] {
        if (self)
            emit self->noticeReported(QStringLiteral("mic.slash.fill"), QStringLiteral("Your mic went quiet — check it"), 6.0, QStringLiteral("amber"));
    };
}

// ---- stopping and filing ----

void DesktopCapture::stopRecording()
{
    // While the capture is still preparing there is no take to stop. The start is withdrawn
    // instead, and runStart cleans up when its wait ends.
    if (m_session.isStarting() && state().kind() == CaptureState::Kind::preparing) {
        qCInfo(lcRecord).noquote() << QStringLiteral("stop while starting — the start is given up");
        m_service->withdrawStart();
        return;
    }
    const auto kind = state().kind();
    // Just a running or paused take can be stopped, so a repeated request does nothing once the
    // state has moved on.
    if (kind != CaptureState::Kind::recording && kind != CaptureState::Kind::paused)
        return;
    qCInfo(lcRecord).noquote() << QStringLiteral("stop — state=") + QString::fromLatin1(state().name());
    runStop({});
}

void DesktopCapture::flushRecordingForQuit(std::function<void()> done)
{
    if (m_session.isStarting())
        m_service->withdrawStart(); // a chooser still open closes with the app
    // Read after the withdrawal. A take that is running or paused is filed first and done waits
    // for it; in all other states, a start still preparing included, done runs at once.
    const auto kind = state().kind();
    if (kind != CaptureState::Kind::recording && kind != CaptureState::Kind::paused) {
        if (done)
            done();
        return;
    }
    qCInfo(lcRecord).noquote() << QStringLiteral("flushing before quit");
    runStop(std::move(done));
}

QCoro::Task<> DesktopCapture::runStop(std::function<void()> done)
{
    QPointer<DesktopCapture> self(this);
    const CaptureService::StopResult result = co_await m_service->stop();
    if (self)
        finishRecording(result.duration, result.transcript, !m_service->lastFileFailed(), false);
    // Called even if this object went away during the wait, since a quit may depend on it; the
    // filing is skipped in that case.
    if (done)
        done();
}

// Files a take that ended, whether through runStop or by itself. The order matters: the movie is
// judged before the transcript is handled, the library is saved before the session is cleared, and
// the messages come after that, because they tell what was really kept.
void DesktopCapture::finishRecording(double duration, std::vector<TranscriptLine> transcript, bool fileIsGood, bool unexpected)
{
    MeetingStore* store = library();
    m_session.stopTicker();
    const bool notesOnly = m_service->notesOnly();
    Meeting* meeting = m_session.recordingMeeting();
    // The meeting is missing when, for example, no library was open at the start. If one is open
    // by now the take gets a new record in it.
    if (!meeting && store) {
        qCInfo(lcRecord).noquote() << QStringLiteral("stopped with no meeting — filing under a new record");
        meeting = store->adHocMeeting(adHocRecordingTitle());
    }
    if (!meeting) {
        emit statusReported(StatusMessage::error(QStringLiteral("Couldn't file the recording: the library isn't open.")));
        return;
    }
    meeting->setDurationSeconds(duration);

    if (m_watchingSpeakers) {
        // Cleared first, so a later take that starts no watcher does not ask it for spans. An
        // empty result leaves the meeting's speaking data untouched.
        m_watchingSpeakers = false;
        const auto spans = m_inputs.speakingSpans->stop();
        if (!spans.empty())
            meeting->setSpeakingJSON(QString::fromUtf8(SpeakingSpans::encode(spans)));
    }

    // Pieces the joiner left: each becomes a file of the meeting; the piece itself goes only once it was copied.
    const QStringList pieces = m_service->unjoinedSegments();
    // The list was copied above, so clearing it here keeps the next take from filing the same
    // pieces again.
    m_service->clearUnjoinedSegments();
    for (const QString& piece : pieces) {
        if (store && store->addFile(QUrl::fromLocalFile(piece), meeting))
            QFile::remove(piece);
        else
            qCWarning(lcRecord).noquote() << QStringLiteral("kept piece ") + QFileInfo(piece).fileName() +
                                                 QStringLiteral(" — it could not be added to the meeting");
    }

    // A movie that did not finish keeps what it holds (its fragments play up to the last one); one that never
    // got a byte is forgotten.
    bool videoWhole = fileIsGood;
    if (!fileIsGood && meeting->videoFilename()) {
        const QFileInfo movie(mediaPath(*meeting->videoFilename()));
        if (movie.exists() && movie.size() > 0) {
            qCInfo(lcRecord).noquote() << QStringLiteral("file ") + *meeting->videoFilename() +
                                              QStringLiteral(" failed to finalise — kept up to its last complete part");
        } else {
            qCInfo(lcRecord).noquote() << QStringLiteral("file ") + *meeting->videoFilename() +
                                              QStringLiteral(" failed to finalise — nothing was written");
            QFile::remove(movie.filePath());
            // With the name gone hasVideo turns false below, so the take is not queued for a
            // transcript from a movie that does not exist, and the messages say that the video was
            // not saved.
            meeting->setVideoFilename(std::nullopt);
        }
    }
    const bool hasVideo = !notesOnly && meeting->videoFilename().has_value();
    // A take recorded without a speech model is written down from its movie once one is ready.
    const bool transcriptWaits = m_session.transcriptWaitsForModel() && hasVideo && transcript.empty();
    if (transcriptWaits) {
        // A take waits when it has a movie to write from and no live lines. The list is stored
        // again only if the key is new, so no take is queued twice.
        QStringList waiting = takesWaitingForTranscript();
        if (!waiting.contains(meeting->key()))
            setTakesWaitingForTranscript(waiting << meeting->key());
        qCInfo(lcRecord).noquote() << QStringLiteral("transcript of %1 waits for the speech model").arg(meeting->key());
    }

    // Lines still provisional after an unexpected stop are words the user would otherwise lose: filed as said.
    for (TranscriptLine& line : transcript)
        line.isFinal = true;
    bool transcriptSaved = false;
    std::optional<QString> transcriptError;
    if (!transcript.empty()) {
        const QString name = TranscriptFile::newFileName();
        // The meeting is given the file's name only after the write has succeeded, so a failure
        // does not leave it pointing at a transcript that is not there. The error is kept for the
        // messages below.
        const TranscriptFile::WriteResult written = TranscriptFile::write(mediaPath(name), transcript);
        if (written.written) {
            meeting->setTranscriptFilename(name);
            meeting->setTranscriptLanguage(m_service->callLanguage());
            transcriptSaved = true;
        } else {
            qCWarning(lcRecord).noquote() << QStringLiteral("transcript write failed — ") + written.error;
            transcriptError = written.error;
        }
    }
    m_inputs.library->save();
    emit recordingsChanged();

    // The session is cleared only now because the recording meeting and the waiting flag were read
    // from it above.
    m_session.setJustSaved(meeting);
    m_session.setRecordingMeeting(nullptr);
    m_session.setCall(std::nullopt);
    m_session.setMicrophoneLimited(false);
    m_session.setScreenLimited(false);
    m_session.setTranscriptWaitsForModel(false);

    // What the user is told follows what was really kept; an error about the transcript stays on screen.
    const QString label = durationLabel(duration);
    const QString what = notesOnly ? QStringLiteral("Live notes") : QStringLiteral("Recording");
    // An unexpected stop is reported as an interruption whether or not the file is good; the
    // notification further down still tells how much of the video was kept.
    if (unexpected) {
        m_session.setCaptureRecovery(CaptureRecovery::interrupted(meeting->key(), QStringLiteral("Saved ") + label + QStringLiteral(" before the interruption.")));
        emit statusReported(StatusMessage::error(QStringLiteral("Recording stopped by the system — saved what there was")));
        emit noticeReported(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Recording stopped · ") + label + QStringLiteral(" saved"), 6.0,
                            QStringLiteral("amber"));
    } else {
        m_session.setCaptureRecovery(std::nullopt);
        // Live notes have no movie, so a bad file does not count against them.
        if (!notesOnly && !videoWhole) {
            emit statusReported(StatusMessage::error(QStringLiteral("The video couldn't be saved completely — it plays up to where it stopped")));
            emit noticeReported(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Recording partly saved · ") + label, 6.0,
                                QStringLiteral("amber"));
        } else {
            emit statusReported(StatusMessage::ok(what + QStringLiteral(" saved")));
            emit noticeReported(notesOnly ? QStringLiteral("waveform") : QStringLiteral("checkmark.circle.fill"),
                                what + QStringLiteral(" saved · ") + label, 2.0, QStringLiteral("green"));
        }
    }
    if (transcriptError)
        emit statusReported(StatusMessage::error(QStringLiteral("Couldn't save the transcript: ") + *transcriptError));

    QString body;
    if (notesOnly) {
        body = transcriptSaved ? QStringLiteral("The transcript is ready to review.")
               : transcriptError ? QStringLiteral("The transcript couldn't be saved.")
                                 : QStringLiteral("Nothing was heard to write down.");
    } else {
        // The sentences are collected by what was kept. A movie that was cut off with a saved
        // transcript gives "The video couldn't be saved completely; it plays up to where it
        // stopped." followed by "The transcript is ready to review."
        QStringList parts;
        if (!hasVideo)
            parts << QStringLiteral("The video couldn't be saved.");
        else if (!videoWhole)
            parts << QStringLiteral("The video couldn't be saved completely; it plays up to where it stopped.");
        if (hasVideo && videoWhole)
            parts << (transcriptSaved ? QStringLiteral("Your recording and transcript are ready to review.")
                                      : QStringLiteral("Your recording is ready to review."));
        else if (transcriptSaved)
            parts << QStringLiteral("The transcript is ready to review.");
        if (transcriptWaits)
            parts << QStringLiteral("The transcript is written when the speech model is ready.");
        if (transcriptError)
            parts << QStringLiteral("The transcript couldn't be saved.");
        body = parts.join(QLatin1Char(' '));
    }
    // Live notes in which nothing was heard still count as saved; a failed write makes them
    // partial. A recording needs a complete movie as well. A transcript that waits for the model
    // does not make it partial.
    const bool whole = notesOnly ? !transcriptError : (hasVideo && videoWhole && !transcriptError);
    m_inputs.notifier->post(what + (whole ? QStringLiteral(" saved · ") : QStringLiteral(" partly saved · ")) + meeting->title(), body,
                            meeting->key(), Notifier::Destination::recording, true);

    // The timer may fire after this object is gone, so it holds a guarded session pointer and a
    // copy of the key. Comparing the keys keeps it from clearing the mark of another meeting saved
    // in the meantime.
    QPointer<CaptureSession> session(&m_session);
    const QString key = meeting->key();
    TimeSource::shared().schedule(3000, [session, key] {
        if (session && session->justSaved() && session->justSaved()->key() == key)
            session->setJustSaved(nullptr);
    });
    // Sent after the save, so a receiver that looks the key up finds the take's files already
    // recorded.
    emit takeFiled(key);
    // The model may have become ready during the call, and a waiting take's transcript stopped for it goes on.
    transcribeWaitingTakes();
}

bool DesktopCapture::isRecordingNow(Meeting* meeting) const
{
    // Compared by key and not by pointer, so another object for the same meeting matches too. No
    // meeting given, or none being recorded, gives false.
    if (!meeting || !state().isBusy() || !m_session.recordingMeeting())
        return false;
    return m_session.recordingMeeting()->key() == meeting->key();
}

bool DesktopCapture::dropSpeechModel()
{
    // The live path and the redos share the pool, so it is unloaded only with no capture busy, no
    // start under way and no redo left. False also covers the case that no model was loaded, when
    // there is no memory to win back.
    if (state().isBusy() || m_session.isStarting() || !m_redoTasks.empty() || !m_options.whisper || !m_options.whisper->isLoaded())
        return false;
    m_options.whisper->unload();
    return true;
}
