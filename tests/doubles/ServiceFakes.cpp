/*
 * Stands in for the application's services in tests. Most calls follow one pattern: raise a
 * counter or keep an argument, note the call in the shared trace, then log the line of a service
 * that is not built or answer with what the test set. Callbacks run before the call returns,
 * unless a test asks to hold them and finishes them itself. The setters that change a state
 * compare first, so listeners hear only of real changes.
 */
#include "doubles/ServiceFakes.h"

#include "calendarmodel/CalendarModel.h"

#include "base/Log.h"

#include <algorithm>

namespace {
// The fakes' constructors default to an empty trace, so one made on its own works and records
// nothing.
void note(const std::shared_ptr<ServiceTrace>& trace, const QString& call)
{
    if (trace)
        trace->add(call);
}
void notBuilt(const QString& what) { ServicesNotBuilt::log(what); }
} // namespace

// Counts and logs only. The state does not move to recording until a test calls setState, and the
// meeting and both flags are ignored.
void FakeCapture::startRecording(Meeting*, bool, bool)
{
    ++starts;
    note(m_trace, QStringLiteral("capture.startRecording"));
    notBuilt(QStringLiteral("record: start"));
}
void FakeCapture::stopRecording()
{
    ++stops;
    note(m_trace, QStringLiteral("capture.stopRecording"));
    notBuilt(QStringLiteral("record: stop"));
}
void FakeCapture::flushRecordingForQuit(std::function<void()> done)
{
    // Only a running or paused take is stopped, which also raises the stop count and adds to the
    // trace. The state is idle before the callback runs; in any other state the callback runs at
    // once.
    if (m_state.kind() == CaptureState::Kind::recording || m_state.kind() == CaptureState::Kind::paused) {
        Log::write(QStringLiteral("record: flushing before quit"));
        stopRecording();
        setState(CaptureState::idle());
    }
    done();
}

// No meeting means nothing waits; otherwise the key is looked up in the list the test set.
bool FakeCapture::transcriptWaits(const Meeting* meeting) const { return meeting && waiting.contains(meeting->key()); }

void FakeCapture::setState(const CaptureState& state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so a listener that reads the state sees the new one.
    m_state = state;
    emit stateChanged();
}

void FakeCallDetector::start()
{
    running = true;
    note(m_trace, QStringLiteral("calls.start"));
    notBuilt(QStringLiteral("calls: detection"));
}
void FakeCallDetector::stop()
{
    running = false;
    note(m_trace, QStringLiteral("calls.stop"));
    // A current call is dropped with the signal alone; onChange is not called here, unlike in
    // setCurrent. Stopping with no call emits nothing.
    if (m_current) {
        m_current.reset();
        emit currentChanged();
    }
}
void FakeCallDetector::setCurrent(const std::optional<DetectedCall>& call)
{
    if (call == m_current)
        return;
    // Turned-off detection blocks only a new call. Ending one passes through, so a call can be
    // cleared after detection is switched off. With no isEnabled set, every call is let in.
    if (call && isEnabled && !isEnabled())
        return;
    m_current = call;
    emit currentChanged();
    if (onChange)
        onChange(m_current);
}

void FakePermissions::start()
{
    note(m_trace, QStringLiteral("permissions.start"));
    notBuilt(QStringLiteral("permissions: watch"));
}
void FakePermissions::stop() { note(m_trace, QStringLiteral("permissions.stop")); }
void FakePermissions::requestScreenRecording()
{
    ++screenRequests;
    note(m_trace, QStringLiteral("permissions.requestScreenRecording"));
}

void FakeSummaries::refreshModelStatus(std::function<void()> done)
{
    // Nothing is refreshed; the callback runs before this returns, so callers must be ready for it
    // to re-enter them.
    note(m_trace, QStringLiteral("summaries.refreshModelStatus"));
    done();
}
void FakeSummaries::continueModelSetup()
{
    ++continues;
    note(m_trace, QStringLiteral("summaries.continueModelSetup"));
}
void FakeSummaries::pauseModelDownloads()
{
    ++pauses;
    note(m_trace, QStringLiteral("summaries.pauseModelDownloads"));
}
void FakeSummaries::refreshAvailability(std::function<void()> done)
{
    note(m_trace, QStringLiteral("summaries.refreshAvailability"));
    done();
}
void FakeSummaries::resumePendingSummaries()
{
    note(m_trace, QStringLiteral("summaries.resumePendingSummaries"));
    notBuilt(QStringLiteral("summary: queue"));
}
void FakeSummaries::queueSummary(const QString& key)
{
    note(m_trace, QStringLiteral("summaries.queueSummary"));
    queued << key;
}
void FakeSummaries::takeFiled(Meeting* meeting)
{
    note(m_trace, QStringLiteral("summaries.takeFiled"));
    // A null meeting still adds an entry, which keeps the list as long as the number of calls.
    filed << (meeting ? meeting->key() : QString());
}
void FakeSummaries::openMailComposer(const QString& to, const QString& subject, const QString& body)
{
    lastMailTo = to;
    lastMailSubject = subject;
    lastMailBody = body;
    note(m_trace, QStringLiteral("summaries.openMailComposer"));
    notBuilt(QStringLiteral("mail: composer"));
}

// Records the last two flags and ignores the active key. Readiness and busyness stay as the test
// set them.
void FakeSearch::refresh(const std::optional<QString>&, bool duringCall, bool download)
{
    ++refreshes;
    lastDownload = download;
    lastDuringCall = duringCall;
    note(m_trace, QStringLiteral("search.refresh"));
    notBuilt(QStringLiteral("search: index"));
}

void FakeGoogle::restore(std::function<void(const GoogleAuthResult&)> done)
{
    note(m_trace, QStringLiteral("google.restore"));
    // A set answer wins; otherwise the callback goes to the unbuilt service, which gives its own
    // answer.
    if (restoreAnswer) {
        done(*restoreAnswer);
        return;
    }
    GoogleNotBuilt().restore(std::move(done));
}
void FakeGoogle::signIn(std::function<void(const GoogleAuthResult&)> done)
{
    ++signIns;
    note(m_trace, QStringLiteral("google.signIn"));
    // Holding comes before a set answer, so with both the sign-in stays open. It is already
    // counted and traced by then. Only one callback is kept: a second held sign-in replaces the
    // first.
    if (holdSignIn) {
        heldSignIn = std::move(done);
        return;
    }
    if (signInAnswer) {
        done(*signInAnswer);
        return;
    }
    GoogleNotBuilt().signIn(std::move(done));
}
void FakeGoogle::signOut(std::function<void()> done)
{
    note(m_trace, QStringLiteral("google.signOut"));
    done();
}
void FakeGoogle::createSpace(std::function<void(const std::optional<QString>&)> done)
{
    ++spaces;
    note(m_trace, QStringLiteral("google.createSpace"));
    // With no answer set, the callback receives an empty optional.
    done(spaceAnswer);
}
void FakeGoogle::retryPhotoMisses() { note(m_trace, QStringLiteral("google.retryPhotoMisses")); }

void FakeCalendar::setNextMeeting(const std::optional<CalendarMeeting>& meeting)
{
    if (meeting == m_next)
        return;
    m_next = meeting;
    // Sent after the new meeting is stored, and not at all when the same meeting is set again.
    emit nextMeetingChanged();
}
void FakeCalendar::startCalendar()
{
    note(m_trace, QStringLiteral("calendar.startCalendar"));
    notBuilt(QStringLiteral("calendar: loops"));
}
void FakeCalendar::stopCalendar() { note(m_trace, QStringLiteral("calendar.stopCalendar")); }
void FakeCalendar::startCountdown() { note(m_trace, QStringLiteral("calendar.startCountdown")); }
void FakeCalendar::stopCountdown() { note(m_trace, QStringLiteral("calendar.stopCountdown")); }
void FakeCalendar::refreshCalendar() { note(m_trace, QStringLiteral("calendar.refreshCalendar")); }
void FakeCalendar::refreshGoogleCalendar(std::function<void()> done)
{
    note(m_trace, QStringLiteral("calendar.refreshGoogleCalendar"));
    done();
}
void FakeCalendar::warmPeoplePhotos() { note(m_trace, QStringLiteral("calendar.warmPeoplePhotos")); }
void FakeCalendar::createMeeting(MeetingSource)
{
    note(m_trace, QStringLiteral("calendar.createMeeting"));
    notBuilt(QStringLiteral("meet: new meeting"));
}
void FakeCalendar::openFindTime()
{
    note(m_trace, QStringLiteral("calendar.openFindTime"));
    // With a calendar model attached the request reaches its scheduler; without one only the log
    // line is left.
    if (model)
        model->openFindTime();
    else
        notBuilt(QStringLiteral("scheduler: find a time"));
}

void FakeWindows::showMain()
{
    // The old count is compared, so the log line appears for the first showing only, while the
    // trace gets every one.
    if (mainShown++ == 0)
        notBuilt(QStringLiteral("windows: coordinator"));
    note(m_trace, QStringLiteral("windows.showMain"));
}
void FakeWindows::showIsland() { note(m_trace, QStringLiteral("windows.showIsland")); }
void FakeWindows::toggleWhiteboard()
{
    m_whiteboard = !m_whiteboard;
    note(m_trace, QStringLiteral("windows.toggleWhiteboard"));
    notBuilt(QStringLiteral("whiteboard: window"));
}
bool FakeWindows::placeNotchFlight(const QImage& picture, const QRectF& rect)
{
    (void)rect;
    // Refused flights are not counted: the test must allow them and the picture must not be null.
    // The target rectangle plays no part.
    if (!takesFlights || picture.isNull())
        return false;
    ++flightsPlaced;
    return true;
}
bool FakeWindows::applyIslandCapturable(bool capturable)
{
    note(m_trace, QStringLiteral("windows.applyIslandCapturable"));
    // With no panel the call is traced but the remembered value keeps what it held, so an empty
    // optional means that no request has been applied.
    if (!islandPanelExists)
        return false;
    islandCapturable = capturable;
    return true;
}

bool FakeHotKeys::registerHotKey(const KeyCombo&, HotKeyCenter::ID id, std::function<void()> handler)
{
    ++registrations;
    // Logged once, however many shortcuts follow.
    if (registrations == 1)
        notBuilt(QStringLiteral("hotkey registration with the window system"));
    // A refused id also loses the handler it had from an earlier registration, so press finds
    // nothing for it. An accepted id replaces its old handler.
    if (std::find(taken.begin(), taken.end(), id) != taken.end()) {
        registered.erase(id);
        return false;
    }
    registered[id] = std::move(handler);
    return true;
}
void FakeHotKeys::unregisterAll()
{
    // Forgets the handlers but keeps the list of refused ids and the registration count.
    registered.clear();
    note(m_trace, QStringLiteral("hotKeys.unregisterAll"));
}
bool FakeHotKeys::press(HotKeyCenter::ID id)
{
    auto it = registered.find(id);
    // An id that was refused, removed or never registered answers false and runs nothing.
    if (it == registered.end())
        return false;
    it->second();
    return true;
}

void FakeMedia::captureScreenshot(Meeting*, std::function<void(const QString&)> done)
{
    ++captures;
    note(m_trace, QStringLiteral("media.captureScreenshot"));
    // A held capture waits in heldCapture for the test to finish it, and a later one replaces it.
    // Otherwise the unbuilt service answers, with null in place of the meeting.
    if (holdCapture) {
        heldCapture = std::move(done);
        return;
    }
    MediaNotBuilt().captureScreenshot(nullptr, std::move(done));
}
void FakeDiagnostics::startCrashReports()
{
    note(m_trace, QStringLiteral("diagnostics.startCrashReports"));
    notBuilt(QStringLiteral("crash reports: reporting"));
}

void FakeMedia::drawOnFile(const QString& name)
{
    // Keeps only the latest name; earlier ones show up just as entries in the trace.
    drawnOn = name;
    note(m_trace, QStringLiteral("media.drawOnFile"));
}
