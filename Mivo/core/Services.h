#pragma once
// The smallest interfaces the application model needs of the services other subsystems build. Services not
// built yet stand in through ServicesNotBuilt.h; real services are adapted to these interfaces as they arrive.
//
// Thread rule for every interface here: main thread only; every callback runs on the main thread.
#include "calendar/CalendarMeeting.h"
#include "capture/CaptureSession.h"
#include "capture/CaptureState.h"
#include "capture/DetectedCall.h"
#include "core/HotKeyCenter.h"
#include "core/Notifier.h"
#include "core/StatusMessage.h"
#include "base/KeyCombo.h"
#include "preferences/Settings.h"
#include "google/GoogleAccount.h"
#include "library/Models.h"
#include "library/TranscriptLine.h"
#include "whiteboard/WhiteboardWindow.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppModel;
class MeetingStore;
class ViewerState;

// Every call the traced test services (and the model's own start and stop steps) make, in order: lets tests
// check orders.
struct ServiceTrace {
    QStringList calls;
    void add(const QString& call) { calls.append(call); }
};

// --- Call detection and capture ------------------------------------------------------------------------------

class ActiveSpeakerWatcher;
class CallDetecting;
class LibraryServicing;
class PermissionsWatching;
class UserDefaults;

// The one capture service and the model-level recording operations built on it. It changes its own session and
// reports what the rest of the application should follow through its signals; it never writes the model.
class CaptureServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the recording reads of the rest of the application: the services it uses (not owned; they outlive it)
    // and the few facts of the application's state it asks for, each read when needed.
    struct Inputs {
        CallDetecting* calls = nullptr;
        PermissionsWatching* permissions = nullptr;
        LibraryServicing* library = nullptr;
        Notifier* notifier = nullptr;
        // The meeting page's speaking-span watcher, started for a take of a call with a meeting address.
        ActiveSpeakerWatcher* speakingSpans = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<const Settings&()> settings;
        std::function<std::optional<GoogleAccount>()> account;
        std::function<std::optional<CalendarMeeting>()> nextMeeting;
        // The facts that pick a take's meeting when none is given.
        std::function<Meeting*()> detectedMeeting;
        std::function<Meeting*()> islandMeeting;
        std::function<bool()> islandArmedByCall;
        // The setup tour's pretend call is on the island.
        std::function<bool()> tourCallOn;
        std::function<std::optional<QString>()> lastQuickLink;
        std::function<Meeting*()> openMeeting;
        std::function<QString()> lastWorkspace;
    };

    [[nodiscard]] virtual CaptureState state() const = 0;
    [[nodiscard]] virtual bool lastFileFailed() const = 0;
    // Starts a take filed under `meeting` (none: the capture code picks one); reports its own failures.
    virtual void startRecording(Meeting* meeting, bool notesOnly, bool force) = 0;
    // The meeting a recording would be filed under now (the given one first), or none.
    [[nodiscard]] virtual Meeting* recordingTarget(Meeting* explicitMeeting) { return explicitMeeting; }
    // Stops the running take and files it.
    virtual void stopRecording() = 0;
    // Quitting: only while recording or paused, stops the take and files it, then `done`; otherwise `done` at
    // once. Never fails towards the caller.
    virtual void flushRecordingForQuit(std::function<void()> done) = 0;
    // The running take's seconds and its last microphone and call-audio levels (0…1), read by the capture ticker;
    // 0 without a take.
    [[nodiscard]] virtual double elapsed() const { return 0; }
    // True while the running take keeps live notes only (no movie).
    [[nodiscard]] virtual bool notesOnly() const { return false; }
    // The running take's live lines, newest last (lines still being heard are not final; the island and the
    // Recording tab show them); none without a take.
    [[nodiscard]] virtual std::vector<TranscriptLine> liveTranscript() const { return {}; }
    [[nodiscard]] virtual double micLevel() const { return 0; }
    [[nodiscard]] virtual double systemLevel() const { return 0; }
    // The recording's state the views read, owned and changed by the service.
    [[nodiscard]] virtual CaptureSession& session() = 0;
    // Once, when the model starts: what the recording reads from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }

    // Transcript redos of stored takes (a running take stops them; none starts while a capture is busy).
    struct RedoProgress {
        QString language; // the chosen code ("auto": detect)
        double done = 0;  // 0…1
        bool operator==(const RedoProgress&) const = default;
    };
    // Why a redo of this meeting can't start now, or none.
    [[nodiscard]] virtual std::optional<QString> redoTranscriptBlocker(Meeting* meeting) const
    {
        return QStringLiteral("Needs More accurate transcripts.");
    }
    virtual void redoTranscript(Meeting* meeting, const QString& language) {}
    virtual void stopTranscriptRedo(Meeting* meeting) {}
    [[nodiscard]] virtual std::map<QString, RedoProgress> redoingTranscripts() const { return {}; }
    // Whether `meeting` is the meeting of the take being recorded.
    [[nodiscard]] virtual bool isRecordingNow(Meeting* meeting) const { return false; }
    // Unloads the capture's speech model to free memory for speaker finding; whether one was loaded.
    virtual bool dropSpeechModel() { return false; }
    // Writes the transcripts of the takes recorded without a speech model, now that one may be ready (each kept
    // in the waiting list until it is written, across launches).
    virtual void transcribeWaitingTakes() {}
signals:
    void stateChanged();
    void liveTranscriptChanged();
    void redoingTranscriptsChanged();
    // A finished take was filed under the meeting with this key (its transcript saved when it has one).
    void takeFiled(const QString& key);
    // What the user should read on the status line.
    void statusReported(const StatusMessage& message);
    // A notice for the island: its symbol, its text, how many seconds it shows, and the theme colour token of its
    // tint ("red", "green", "amber", "island.link").
    void noticeReported(const QString& symbol, const QString& text, double seconds, const QString& tint);
    // A take runs for `meeting` (null: none could be made), with live notes only or not; sent before the take's
    // own status and notice.
    void takeStarted(Meeting* meeting, bool notesOnly);
    // Meetings of the library were added, removed or changed their recordings.
    void recordingsChanged();
    // A stored take's transcript was redone (and its old one binned).
    void transcriptRedone(const QString& key);
    // A take records without a speech model on this computer: its transcript waits for one.
    void speechModelWanted();
};

// The call detector: one pass every 2 s while enabled.
class CallDetecting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual std::optional<DetectedCall> current() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The user confirmed a possible call: it becomes the current call unless one is current already.
    virtual void adopt(const DetectedCall& call) = 0;
    // The process of the current call's application; none without a call or when it is not known.
    [[nodiscard]] virtual std::optional<qint64> currentProcess() const { return std::nullopt; }
    std::function<void(const std::optional<DetectedCall>&)> onChange;
    std::function<void(const DetectedCall&)> onPossibleCall;
    std::function<bool()> isEnabled;
    std::function<bool()> isRecording;
signals:
    void currentChanged();
};

// --- Permissions, summaries, search -------------------------------------------------------------------------

class Permissions;

class PermissionsWatching {
public:
    virtual ~PermissionsWatching() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Whether the application may grab the screen now (no prompt).
    [[nodiscard]] virtual bool mayCaptureScreen() const = 0;
    virtual void requestScreenRecording() = 0;
    // The watcher that the set-up surfaces read and call; none for a stand-in.
    [[nodiscard]] virtual Permissions* watcher() { return nullptr; }
    // A recording start was refused the screen although it counts as allowed: only a relaunch helps.
    virtual void screenRecordingStale() {}
};

class LibraryServicing;
class ModelSetup;
class SearchServicing;
class UserDefaults;

// The on-device models and the summary queue, as the model drives them. The queue reads the rest of the
// application through `Inputs` and reports by its signals; the model shows, stores and refreshes.
class SummaryServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the queue reads of the rest of the application; none of it is owned.
    struct Inputs {
        UserDefaults* defaults = nullptr; // the model's user defaults
        LibraryServicing* library = nullptr;
        SearchServicing* search = nullptr;
        std::function<std::optional<GoogleAccount>()> account;
        std::function<bool()> captureBusy;
        std::function<bool()> callDetected;
        // Unloads the capture's speech model to make room; whether one was loaded.
        std::function<bool()> dropSpeechModel;
        // The last-meeting brief of a meeting as the preparation quotes it: its headline and its open tasks; none
        // without one.
        struct BriefLines {
            std::optional<QString> headline;
            QStringList pending;
        };
        std::function<std::optional<BriefLines>(Meeting*)> brief;
        // The teleprompter's adding of a text to a meeting's script (the talking-points paste hands it over).
        std::function<bool(const QString& text, Meeting* meeting)> addToTeleprompter;
    };

    virtual void refreshModelStatus(std::function<void()> done) = 0;
    virtual void continueModelSetup() = 0;
    // A call was detected: running model downloads stop and wait for its end.
    virtual void pauseModelDownloads() {}
    virtual void refreshAvailability(std::function<void()> done) = 0;
    virtual void resumePendingSummaries() = 0;
    virtual void openMailComposer(const QString& to, const QString& subject, const QString& body) = 0;
    // Once, when the model starts: what the queue reads from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }
    // The meeting is owed a summary: kept on the pending list (which outlives the process) until summarised.
    virtual void queueSummary(const QString& key) {}
    // A take was filed with a saved transcript and its speakers were looked for: owed a summary, summarised when
    // summaries are ready.
    virtual void takeFiled(Meeting* meeting) {}
    // The on-device models' setup and catalogue state the views read; none before `attach` or without models.
    [[nodiscard]] virtual ModelSetup* modelSetup() const { return nullptr; }

signals:
    // A line for the status line.
    void statusReported(const StatusMessage& message);
    // A notification; with `meetingKey` a click opens that meeting on the `destination` tab.
    void notificationReported(const QString& title, const QString& body, const std::optional<QString>& meetingKey,
                              Notifier::Destination destination, bool sound);
    // An island notice shown `seconds`; with `openKey` it carries an "Open" button (in the island's link colour)
    // that opens that meeting on its Summary tab.
    void noticeReported(const QString& symbol, const QString& text, double seconds, const std::optional<QString>& openKey);
    // A summary was written on the meeting with this key: the library is saved and the recordings shown again.
    void summarySaved(const QString& key);
    // The meeting with this key was named from its summary: saved, shown again and searched again.
    void meetingRenamed(const QString& key);
    // The model setup wants the search refreshed, its model download included.
    void searchRefreshWanted();
};

// The search controller's state that the model reads and writes, and its refresh.
class MeetingSearch;

class SearchServicing {
public:
    virtual ~SearchServicing() = default;
    QString query;
    QString kind = QStringLiteral("all");
    bool peopleMode = false;
    std::optional<QString> scopeKey;
    std::optional<QString> scopeTitle;
    [[nodiscard]] virtual bool ready() const = 0;
    [[nodiscard]] virtual bool busy() const = 0;
    virtual void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) = 0;
    // The embedding model, as the model setup reads and drives it (no search engine: never installed).
    [[nodiscard]] virtual bool modelInstalled() const { return false; }
    [[nodiscard]] virtual bool downloadingModel() const { return false; }
    [[nodiscard]] virtual std::optional<double> modelFraction() const { return std::nullopt; }
    virtual void pause(bool evenDownload) {}
    // The search controller that runs queries and publishes hits; none without a search engine.
    [[nodiscard]] virtual MeetingSearch* engine() { return nullptr; }
};

// --- Google account ------------------------------------------------------------------------------------------

// A finished sign-in: the account, or the failure (`cancelled` when the user closed the sign-in).
struct GoogleAuthResult {
    std::optional<GoogleAccount> account;
    std::exception_ptr error;
    bool cancelled = false;
};

class GoogleAuth;
class GoogleCalendarService;
class MeetService;
class PeopleImages;

// The real Google objects behind the service, for the subsystems that talk to Google themselves (the
// calendars); all none in stand-ins and fakes.
struct GoogleClients {
    GoogleAuth* auth = nullptr;
    MeetService* meet = nullptr;
    GoogleCalendarService* calendar = nullptr;
    PeopleImages* people = nullptr;
};

class GoogleServicing {
public:
    virtual ~GoogleServicing() = default;
    // Called when Google refused the stored sign-in (the refresh token was deleted).
    std::function<void()> onSessionExpired;
    [[nodiscard]] virtual GoogleClients clients() { return {}; }
    // Whether the sign-in lives only in memory this run, because no secret store took it.
    [[nodiscard]] virtual bool keptInMemoryOnly() const { return false; }
    // The OAuth client identifier of the build ("REPLACE_ME…" when none was configured).
    [[nodiscard]] virtual QString clientIdentifier() const = 0;
    virtual void restore(std::function<void(const GoogleAuthResult&)> done) = 0;
    virtual void signIn(std::function<void(const GoogleAuthResult&)> done) = 0;
    virtual void signOut(std::function<void()> done) = 0;
    // A new Meet space's join link, or none on failure.
    virtual void createSpace(std::function<void(const std::optional<QString>&)> done) = 0;
    // Forgets people photos recorded as not found.
    virtual void retryPhotoMisses() = 0;
};

// --- Calendars -----------------------------------------------------------------------------------------------


class CalendarModel;

// The calendars, as the model drives them. What they tell the rest of the application goes out by the signals of
// their calendar model, which the application model wires when `calendarModelChanged` announces it.
class CalendarServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the calendars read of the rest of the application; none of it is owned.
    struct Inputs {
        GoogleClients google;
        MeetingStore* library = nullptr;
        UserDefaults* defaults = nullptr; // the model's user defaults
        std::function<Settings()> settings;
        // The e-mail of the signed-in Google account; none when not signed in.
        std::function<std::optional<QString>()> accountEmail;
        // The calendar event id of the library meeting the island is armed for.
        std::function<std::optional<QString>()> islandEventID;
        // The island's calendar rule and join reminder (every minute and after each refresh), and the reminder's end.
        std::function<void()> refreshIsland;
        std::function<void()> dismissJoinNudge;
        // The accessibility prompt and its settings page, when an automatic paste found accessibility off.
        std::function<void()> askForPasteAccess;
        // The setup tour's pretend event while the tour shows it.
        std::function<std::optional<CalendarMeeting>()> tourEvent;
    };
    // Once, when the model starts: what the calendars read from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }
    // The calendar state and operations the calendar page, Home and the menu bar read; none in stand-ins.
    [[nodiscard]] virtual CalendarModel* calendarModel() { return nullptr; }
    // The meetings ahead that the island's join rule and the meeting page read: the calendar model's upcoming ones.
    [[nodiscard]] virtual std::vector<CalendarMeeting> upcomingMeetings();
    [[nodiscard]] virtual std::optional<CalendarMeeting> nextMeeting() const = 0;
    virtual void startCalendar() = 0;
    virtual void stopCalendar() = 0;
    virtual void startCountdown() = 0;
    virtual void stopCountdown() = 0;
    virtual void refreshCalendar() = 0;
    virtual void refreshGoogleCalendar(std::function<void()> done) = 0;
    // Drops the meetings read from Google (the account's sign-in was refused); the next refresh shows the rest.
    virtual void forgetGoogleMeetings() {}
    virtual void warmPeoplePhotos() = 0;
    virtual void createMeeting(MeetingSource source) = 0;
    virtual void openFindTime() = 0;
    // Removes the event from its calendar and reports the outcome in the status line; false when this service
    // cannot remove events at all (nothing was tried).
    virtual bool deleteScheduledMeeting(const CalendarMeeting& meeting)
    {
        (void)meeting;
        return false;
    }
signals:
    void nextMeetingChanged();
    // `calendarModel()` answers another model (made in `attach`).
    void calendarModelChanged();
};

// --- Windows, shortcuts, media -------------------------------------------------------------------------------

class WindowCoordinating {
public:
    virtual ~WindowCoordinating() = default;
    virtual void showMain() = 0;
    virtual void showIsland() = 0;
    virtual void hideIsland() {}
    // Whether the island's window exists and shows.
    [[nodiscard]] virtual bool islandVisible() const { return false; }
    virtual void toggleWhiteboard() = 0;
    [[nodiscard]] virtual bool whiteboardVisible() const = 0;
    // The board laid over the whole screen, and over a file's window (`done` receives the drawing).
    virtual void drawOnScreen() {}
    virtual void drawOnFile(const QString& name, WhiteboardWindow::FileDone done, std::optional<QPointF> near)
    {
        (void)name;
        (void)done;
        (void)near;
    }
    // The board's frame while it shows.
    [[nodiscard]] virtual std::optional<QRectF> whiteboardFrame() const { return std::nullopt; }
    // A picture laid over the screen at `rect` (desktop points) to fly into the notch; false when none shows.
    virtual bool placeNotchFlight(const QImage& picture, const QRectF& rect) { (void)picture; (void)rect; return false; }
    // The placed picture flies into the notch; `arrived` runs exactly once.
    virtual void flyIntoNotch(std::function<void()> arrived) { arrived(); }
    // Whether a placed picture is flying now.
    [[nodiscard]] virtual bool notchFlightShown() const { return false; }
    // The screen with that frame as it shows under the application's own raised windows; null when it cannot be read.
    virtual void captureScreen(const QRectF& screen, std::function<void(const QImage&)> done) { (void)screen; done({}); }
    // Applies whether the island may show in screen captures; false when no island panel exists.
    virtual bool applyIslandCapturable(bool capturable) = 0;
    // The viewer's window over `viewer` (made on first use, then brought forward), its closing, and its full
    // screen.
    virtual void showViewer(ViewerState& viewer) { (void)viewer; }
    virtual void hideViewer() {}
    [[nodiscard]] virtual bool viewerFullScreen() const { return false; }
    virtual void setViewerFullScreen(bool on) { (void)on; }

    // The setup tour's demonstrations: the proposal in a document window of its own (placed invisibly, then
    // shown), the page rectangles it shows as desktop points, and the whiteboard drawn over it.
    struct TourDocument {
        QRectF frame;
        QRectF content;
        QImage picture;
    };
    virtual std::optional<TourDocument> prepareTourDocument(const QString& path, const QString& title)
    {
        (void)path;
        (void)title;
        return std::nullopt;
    }
    // A rectangle of the page in page points from its bottom-left corner, where the window shows it.
    [[nodiscard]] virtual std::optional<QRectF> tourDocumentRect(const QRectF& pageRect) const { (void)pageRect; return std::nullopt; }
    virtual void showTourDocument() {}
    virtual void hideTourDocument(bool animated, double duration) { (void)animated; (void)duration; }
    // The document window's frame while it shows, else where it will show.
    [[nodiscard]] virtual std::optional<QRectF> tourDocumentFrame() const { return std::nullopt; }
    [[nodiscard]] virtual bool tourDocumentShowing() const { return false; }
    virtual void prepareWhiteboardDemo() {}
    virtual void showWhiteboardDemo() {}
    virtual void endWhiteboardDemo(bool animated, double duration, double restoreAfter)
    {
        (void)animated;
        (void)duration;
        (void)restoreAfter;
    }
    [[nodiscard]] virtual bool whiteboardDemoRunning() const { return false; }
    virtual void cancelNotchFlight() {}
};

class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;
    // Replaces an earlier registration of `id`; answers whether the window system accepted the combination.
    virtual bool registerHotKey(const KeyCombo& combo, HotKeyCenter::ID id, std::function<void()> handler) = 0;
    virtual void unregister(HotKeyCenter::ID id) = 0;
    virtual void unregisterAll() = 0;
};

// Screenshots filed under a meeting, and drawing on a file opened from the island.
class MediaServicing {
public:
    virtual ~MediaServicing() = default;
    // Takes a still and files it; `done` with the friendly error text, empty on success.
    virtual void captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done) = 0;
    // The capture itself, given by the application model once the library and the windows exist (the standard
    // service runs it; the stand-in ignores it).
    using Capture = std::function<void(Meeting*, std::function<void(const QString& error)>)>;
    virtual void setCapture(Capture capture) { (void)capture; }
    // The file last opened from the island while its application is frontmost (< 4 h ago), else none.
    [[nodiscard]] virtual std::optional<QString> fileInFront() const = 0;
    virtual void drawOnFile(const QString& name) = 0;
};

// Crash and freeze reporting (the freeze watch and the consent flow).
class DiagnosticsServicing {
public:
    virtual ~DiagnosticsServicing() = default;
    virtual void startCrashReports() = 0;
};

// The browser in which a meeting tab waits to open.
class BackgroundTabbing {
public:
    virtual ~BackgroundTabbing() = default;
    std::function<void(const std::optional<QString>&)> onWaitingChange;
};

// --- The library ---------------------------------------------------------------------------------------------

class LibraryServicing {
public:
    virtual ~LibraryServicing() = default;
    [[nodiscard]] virtual bool opened() const = 0;
    // The store itself, for the subsystems that reach the library through the model (none without a store).
    [[nodiscard]] virtual MeetingStore* meetingStore() = 0;
    virtual Meeting* fetch(const QString& key) = 0;
    // The library meeting of a calendar meeting, made when missing.
    virtual Meeting* workspace(const CalendarMeeting& meeting) = 0;
    // Meetings with recordings, newest first.
    virtual std::vector<Meeting*> recordedMeetings() = 0;
    // The screenshots of the library, most recent first.
    virtual std::vector<Resource*> screenshots() = 0;
    virtual void applyPins(const std::vector<PinnedResource>& pins, Meeting* meeting) = 0;
    virtual void repairTakes() = 0;
    virtual void mergeTwins() = 0;
    virtual void repairQuickMeets() = 0;
    // Rows removed.
    virtual int purgePreviewFixtures() = 0;
    virtual void binAllHeld() = 0;
    // Files removed and their total bytes.
    virtual std::pair<int, qint64> sweepOrphanedMedia() = 0;
    // False when changes could not be made durable (they stay pending; the store logs why).
    virtual bool save() = 0;
};
