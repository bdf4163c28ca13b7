#pragma once
// Traced test doubles of the application model's services: each records its calls in a ServiceTrace, counts
// them, and answers what the test set; left alone, each behaves like the application's stand-in of
// ServicesNotBuilt.h (same log lines, same failures).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "core/ServicesNotBuilt.h"
#include "services/ServiceTrace.h"
#include "services/SummaryServicing.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class FakeCapture final : public CaptureServicing {
    Q_OBJECT
public:
    explicit FakeCapture(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    [[nodiscard]] CaptureState state() const override { return m_state; }
    [[nodiscard]] bool lastFileFailed() const override { return false; }
    [[nodiscard]] bool notesOnly() const override { return notes; }
    void startRecording(Meeting* meeting, bool notesOnly, bool force) override;
    void stopRecording() override;
    void flushRecordingForQuit(std::function<void()> done) override;
    [[nodiscard]] CaptureSession& session() override { return m_session; }
    [[nodiscard]] bool isRecordingNow(Meeting* meeting) const override { return meeting && meeting == recordingNow; }
    void setState(const CaptureState& state);
    // The meeting whose take isRecordingNow answers for (none: no take is being recorded).
    Meeting* recordingNow = nullptr;
    int starts = 0;
    int stops = 0;
    bool notes = false; // the running take keeps live notes only
    // The running take's live lines the views read.
    std::vector<TranscriptLine> live;
    [[nodiscard]] std::vector<TranscriptLine> liveTranscript() const override { return live; }
    // How often the takes waiting for a speech model were asked to be written down.
    int waitingTranscriptions = 0;
    void transcribeWaitingTakes() override { ++waitingTranscriptions; }
    // The keys of the stored takes whose transcript waits for the speech model.
    [[nodiscard]] bool transcriptWaits(const Meeting* meeting) const override;
    void setWaiting(const QStringList& keys)
    {
        waiting = keys;
        emit waitingTakesChanged();
    }
    QStringList waiting;

private:
    std::shared_ptr<ServiceTrace> m_trace;
    CaptureSession m_session;
    CaptureState m_state;
};

class FakeCallDetector final : public CallDetecting {
    Q_OBJECT
public:
    explicit FakeCallDetector(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    [[nodiscard]] std::optional<DetectedCall> current() const override { return m_current; }
    void start() override;
    void stop() override;
    void adopt(const DetectedCall& call) override
    {
        if (!m_current)
            setCurrent(call);
    }
    // Tests: a call begins or ends (reported through onChange like a detection pass).
    void setCurrent(const std::optional<DetectedCall>& call);
    bool running = false;
    // The current call's process, when a call is current.
    std::optional<qint64> process;
    [[nodiscard]] std::optional<qint64> currentProcess() const override { return m_current ? process : std::nullopt; }

private:
    std::shared_ptr<ServiceTrace> m_trace;
    std::optional<DetectedCall> m_current;
};

class FakePermissions final : public PermissionsWatching {
public:
    explicit FakePermissions(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    void start() override;
    void stop() override;
    [[nodiscard]] bool mayCaptureScreen() const override { return screenAllowed; }
    void requestScreenRecording() override;
    bool screenAllowed = true;
    int screenRequests = 0;

private:
    std::shared_ptr<ServiceTrace> m_trace;
};

class FakeSummaries final : public SummaryServicing {
public:
    explicit FakeSummaries(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    void refreshModelStatus(std::function<void()> done) override;
    void continueModelSetup() override;
    void pauseModelDownloads() override;
    void refreshAvailability(std::function<void()> done) override;
    void resumePendingSummaries() override;
    void openMailComposer(const QString& to, const QString& subject, const QString& body) override;
    void queueSummary(const QString& key) override;
    void takeFiled(Meeting* meeting) override;
    QString lastMailTo, lastMailSubject, lastMailBody;
    // The keys queued and filed, in order (a filed meeting that is gone is "").
    QStringList queued, filed;
    // How often the model downloads were paused (a call began) and the model setup went on (a call ended).
    int pauses = 0, continues = 0;
    // A model setup the views read (not owned); none by default.
    ModelSetup* setup = nullptr;
    [[nodiscard]] ModelSetup* modelSetup() const override { return setup; }

private:
    std::shared_ptr<ServiceTrace> m_trace;
};

class FakeSearch final : public SearchServicing {
public:
    explicit FakeSearch(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    [[nodiscard]] bool ready() const override { return isReady; }
    [[nodiscard]] bool busy() const override { return isBusy; }
    void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) override;
    void pause(bool evenDownload) override
    {
        ++pauses;
        lastPauseEvenDownload = evenDownload;
    }
    bool isReady = false;
    bool isBusy = false;
    int refreshes = 0;
    int pauses = 0;
    bool lastPauseEvenDownload = false;
    bool lastDownload = false;
    bool lastDuringCall = false;

private:
    std::shared_ptr<ServiceTrace> m_trace;
};

// Answers set by the test; without them, what GoogleNotBuilt answers.
class FakeGoogle final : public GoogleServicing {
public:
    explicit FakeGoogle(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    [[nodiscard]] QString clientIdentifier() const override { return clientID; }
    [[nodiscard]] bool keptInMemoryOnly() const override { return inMemoryOnly; }
    void restore(std::function<void(const GoogleAuthResult&)> done) override;
    void signIn(std::function<void(const GoogleAuthResult&)> done) override;
    void signOut(std::function<void()> done) override;
    void createSpace(std::function<void(const std::optional<QString>&)> done) override;
    void retryPhotoMisses() override;
    QString clientID = GoogleNotBuilt().clientIdentifier();
    // Answers for tests; none = the failure described above.
    std::optional<GoogleAuthResult> restoreAnswer;
    std::optional<GoogleAuthResult> signInAnswer;
    // Tests hold the sign-in open and finish it by calling this.
    bool holdSignIn = false;
    std::function<void(const GoogleAuthResult&)> heldSignIn;
    std::optional<QString> spaceAnswer;
    // As when no secret store took the sign-in.
    bool inMemoryOnly = false;
    int signIns = 0;
    int spaces = 0;

private:
    std::shared_ptr<ServiceTrace> m_trace;
};

class FakeCalendar final : public CalendarServicing {
    Q_OBJECT
public:
    explicit FakeCalendar(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    [[nodiscard]] std::optional<CalendarMeeting> nextMeeting() const override { return m_next; }
    void setNextMeeting(const std::optional<CalendarMeeting>& meeting);
    void startCalendar() override;
    void stopCalendar() override;
    void startCountdown() override;
    void stopCountdown() override;
    void refreshCalendar() override;
    void refreshGoogleCalendar(std::function<void()> done) override;
    void warmPeoplePhotos() override;
    void createMeeting(MeetingSource source) override;
    void openFindTime() override;
    // Records the ids asked to be removed; answers `removes`.
    bool deleteScheduledMeeting(const CalendarMeeting& meeting) override
    {
        if (removes)
            removed.push_back(meeting.id);
        return removes;
    }
    bool removes = true;
    std::vector<QString> removed;
    // A real calendar model the views read (not owned); `openFindTime` opens its scheduler too.
    CalendarModel* model = nullptr;
    [[nodiscard]] CalendarModel* calendarModel() override { return model; }
    // The meetings ahead the test sets; the calendar model's when there is one.
    std::vector<CalendarMeeting> upcoming;
    [[nodiscard]] std::vector<CalendarMeeting> upcomingMeetings() override
    {
        return model ? CalendarServicing::upcomingMeetings() : upcoming;
    }

private:
    std::shared_ptr<ServiceTrace> m_trace;
    std::optional<CalendarMeeting> m_next;
};

class FakeWindows final : public WindowCoordinating {
public:
    explicit FakeWindows(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    void showMain() override;
    void showIsland() override;
    void toggleWhiteboard() override;
    [[nodiscard]] bool whiteboardVisible() const override { return m_whiteboard; }
    bool applyIslandCapturable(bool capturable) override;
    // A picture placed to fly into the notch when `takesFlights`; its arrival waits in `flightArrival` until the
    // test runs it.
    bool placeNotchFlight(const QImage& picture, const QRectF& rect) override;
    void flyIntoNotch(std::function<void()> arrived) override { flightArrival = std::move(arrived); }
    // At once, as a desktop with no window drawn; with `holdsFrames` the test draws the frame (drawFrame).
    void afterMainFrame(std::function<void()> then) override
    {
        if (holdsFrames)
            frameWaiters.push_back(std::move(then));
        else
            then();
    }
    void drawFrame()
    {
        auto due = std::move(frameWaiters);
        frameWaiters.clear();
        for (auto& then : due)
            then();
    }
    bool holdsFrames = false;
    std::vector<std::function<void()>> frameWaiters;
    int mainShown = 0;
    bool islandPanelExists = false;
    std::optional<bool> islandCapturable;
    bool takesFlights = false;
    int flightsPlaced = 0;
    std::function<void()> flightArrival;

private:
    std::shared_ptr<ServiceTrace> m_trace;
    bool m_whiteboard = false;
};

class FakeHotKeys final : public HotKeyRegistering {
public:
    explicit FakeHotKeys(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    bool registerHotKey(const KeyCombo& combo, HotKeyCenter::ID id, std::function<void()> handler) override;
    void unregister(HotKeyCenter::ID id) override { registered.erase(id); }
    void unregisterAll() override;
    // Ids the "window system" refuses.
    std::vector<HotKeyCenter::ID> taken;
    std::map<HotKeyCenter::ID, std::function<void()>> registered;
    int registrations = 0;
    // Tests: press a registered shortcut.
    bool press(HotKeyCenter::ID id);
    // Tests: the desktop's late answer refuses a registered shortcut (another app holds its keys).
    void refuseLater(HotKeyCenter::ID id)
    {
        registered.erase(id);
        if (onRefused)
            onRefused(id);
    }

private:
    std::shared_ptr<ServiceTrace> m_trace;
};

class FakeMedia final : public MediaServicing {
public:
    explicit FakeMedia(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    void captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done) override;
    [[nodiscard]] std::optional<QString> fileInFront() const override { return frontFile; }
    void drawOnFile(const QString& name) override;
    std::optional<QString> frontFile;
    // Tests finish the capture themselves when set.
    bool holdCapture = false;
    std::function<void(const QString&)> heldCapture;
    int captures = 0;
    QString drawnOn;

private:
    std::shared_ptr<ServiceTrace> m_trace;
};


class FakeDiagnostics final : public DiagnosticsServicing {
public:
    explicit FakeDiagnostics(std::shared_ptr<ServiceTrace> trace = {}) : m_trace(std::move(trace)) {}
    void startCrashReports() override;

private:
    std::shared_ptr<ServiceTrace> m_trace;
};
