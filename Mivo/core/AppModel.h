#pragma once
#include "services/GoogleAccountState.h"
#include "island/CallResponder.h"
#include "services/Navigation.h"
#include "services/Notifier.h"
#include "services/OnDeviceModels.h"
#include "core/Services.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/GoogleServicing.h"
#include "services/LibraryServicing.h"
#include "services/LinkOpening.h"
#include "services/MediaServicing.h"
#include "services/PermissionsWatching.h"
#include "services/SearchServicing.h"
#include "services/SearchUpkeep.h"
#include "services/ServiceTrace.h"
#include "services/SummaryServicing.h"
#include "services/TakeFollowUp.h"
#include "core/ShortcutCommands.h"
#include "preferences/Settings.h"
#include "services/StatusLine.h"
#include "base/TimeSource.h"
#include "onboarding/FirstRun.h"
#include "onboarding/PermissionGuide.h"
#include "onboarding/Permissions.h"
#include "services/Updates.h"
#include "services/AppearanceState.h"
#include "services/FeedbackDraft.h"
#include "services/PublicAppStandDown.h"
#include "onboarding/AccessRequests.h"
#include "island/IslandState.h"
#include "owner/OwnerAnalytics.h"
#include "prompter/Prompter.h"
#include "library/TranscriptLine.h"
#include "files/MeetingFiles.h"
#include "files/ViewerState.h"
#include "recordings/RecordingActions.h"
#include "recordings/RecordingsPage.h"
#include "recordings/RecordingsList.h"
#include "searchui/SearchHost.h"
#include "settings/SettingsPage.h"
#include "speakers/SpeakerNaming.h"
#include "platform/DesktopWindows.h"
#include "whiteboard/WhiteboardDrawing.h"
#include "whiteboard/WhiteboardState.h"
#include "workspace/Workspace.h"
#include "tour/SetupTour.h"
#include "tour/TourCalendar.h"
#include "tour/TourDriver.h"
#include "tour/TourLayerHost.h"

#include <QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ActiveSpeakerWatcher;
class AppSearchHost;
class AppearanceWatch;
class BusNameWatch;
class Clipboard;
class DesktopNotifications;
class QNetworkAccessManager;
class SecretStore;
class UserDefaults;

// The one application model: owns every long-lived service and the shared interface state that every window
// reads. Built once by the launch (and by the developer models with `persistSettings` false), started once and
// stopped once. Every property notifies only when its value changes; every callback installed in a service holds
// the model weakly and does nothing once it is gone.
//
// Basic usage (the launch, AppModelLifecycle.cpp and AppDelegate.cpp):
//
//     AppModel::Services services = AppModel::standardServices();
//     services.windows = ...;                     // the windows, shortcuts and calendars are the caller's
//     services.hotKeys = ...;
//     services.calendar = ...;
//     AppModel model(std::move(services), AppModel::standardOptions());
//
//     model.start();                              // once: starts the services, runs the library maintenance,
//                                                 // queues the sign-in restore and the calendar start
//     model.setUpdates(&updates);                 // then the update service: the model and its settings page follow it
//     updates.start(model.updateInputs());        // and it reads the busy check, its statuses go to the status line
//     model.startCrashReports();
//     ...                                         // views read the properties; menus and shortcuts call
//                                                 // the commands (commands().toggleRecording(), ...)
//                                                 // quitting:
//     model.flushRecordingForQuit(done);          // only while a capture is busy: files the take, and `done`
//                                                 // runs the two lines below
//     model.commitAllPendingUndos();
//     model.stop();                               // once, before the model is destroyed
//
// The operations live in one source file per area; each section below names its file. The island's state and
// rules are an object of their own (`island()`, Mivo/island/), which the model makes and wires: its window on a
// show or hide request, the transcripts' choice, its commands. What a detected call means and every take start are
// the call responder's (`callResponder()`, Mivo/island/). The recording's state is the capture service's session
// (`captureSession()`, Mivo/capture/); the service reports what the model follows (the status, the recordings, the
// success pulse of a filed take), what the island follows itself (its notices and arming) and what follows a
// filed take (Mivo/services/TakeFollowUp.h); it reads the model only through the inputs the model gives it at
// start. The index is kept in step with the library, the capture and the calls by the search upkeep
// (`searchUpkeep()`, Mivo/services/).
//
// Thread rule: main thread only. Services call back on the main thread.
class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the launch")
    Q_PROPERTY(StatusLine* statusLine READ statusLine CONSTANT)
    // Where the user is: the section, the open meeting and its tab, the search sheet, the pending seek.
    Q_PROPERTY(Navigation* navigation READ navigationObject CONSTANT)
    Q_PROPERTY(bool usesDarkAppearance READ usesDarkAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool systemIsDark READ systemIsDark NOTIFY appearanceChanged)
    Q_PROPERTY(bool standingDownForPublicApp READ standingDownForPublicApp NOTIFY standingDownChanged)
    Q_PROPERTY(bool captureAvailable READ captureAvailable NOTIFY captureChanged)
    Q_PROPERTY(int successPulse READ successPulse NOTIFY successPulseChanged)
    Q_PROPERTY(int transcriptRevision READ transcriptRevision NOTIFY transcriptRevisionChanged)
    // Speaker naming: who said each line, the voices named by hand, the meetings being diarised.
    Q_PROPERTY(SpeakerNaming* speakers READ speakersObject CONSTANT)
    Q_PROPERTY(IslandState* island READ islandObject CONSTANT)
    // The teleprompter and script editor's share: its commands and the editor tabs' one input.
    Q_PROPERTY(Prompter* prompter READ prompter CONSTANT)
    // The Google account's state and flows.
    Q_PROPERTY(GoogleAccountState* googleAccount READ googleAccountObject CONSTANT)
    // The recording's state, owned by the capture service.
    Q_PROPERTY(CaptureSession* captureSession READ captureSession CONSTANT)
    // The library's recordings and screenshots, refreshed after every change of the library.
    Q_PROPERTY(RecordingsList* recordings READ recordingsList CONSTANT)
    // The permission watcher (a Permissions), null while the permissions service is a stand-in.
    Q_PROPERTY(QObject* permissions READ permissionsObject CONSTANT)
    // The owner build's statistics client (fetches only in the owner build).
    Q_PROPERTY(OwnerAnalytics* ownerAnalytics READ ownerAnalytics CONSTANT)
    // What the search interface reads of the application and may do to it.
    Q_PROPERTY(SearchHost* searchHost READ searchHost CONSTANT)
    // The meeting page's state: the open meeting's page and the island's last-meeting brief.
    Q_PROPERTY(Workspace* workspace READ workspace CONSTANT)
    // The settings page's state: what its rows show and what they do.
    Q_PROPERTY(SettingsPage* settingsPage READ settingsPage CONSTANT)
    // The first run's pages and cards.
    Q_PROPERTY(FirstRun* firstRun READ firstRun CONSTANT)
    // The permission guide beside GNOME Settings (the process's one).
    Q_PROPERTY(PermissionGuide* permissionGuide READ permissionGuide CONSTANT)
    // A meeting's files and the pins, with their removals; the viewer's state; the Recordings page.
    Q_PROPERTY(MeetingFiles* files READ files CONSTANT)
    Q_PROPERTY(ViewerState* viewer READ viewer CONSTANT)
    Q_PROPERTY(RecordingsPage* recordingsPage READ recordingsPage CONSTANT)
    // The setup tour: its state, its actions, whether the first run stands on it, and Home's offer of it.
    Q_PROPERTY(SetupTour* tour READ tour CONSTANT)
    Q_PROPERTY(TourDriver* tourDriver READ tourDriver CONSTANT)
    Q_PROPERTY(bool isTouring READ isTouring NOTIFY tourChanged)
    Q_PROPERTY(bool tourOffered READ tourOffered NOTIFY settingsChanged)

public:
    // Every service, made by the caller in the order the model lists them (search first, capture last).
    struct Services {
        std::unique_ptr<SearchServicing> search;
        std::unique_ptr<SummaryServicing> summaries;
        std::unique_ptr<PermissionsWatching> permissions;
        std::unique_ptr<CallDetecting> calls;
        std::unique_ptr<WindowCoordinating> windows;
        std::unique_ptr<GoogleServicing> google;
        std::unique_ptr<HotKeyRegistering> hotKeys;
        std::unique_ptr<CalendarServicing> calendar;
        std::unique_ptr<LibraryServicing> store;
        std::unique_ptr<CaptureServicing> capture;
        std::unique_ptr<MediaServicing> media;
        // Optional: crash and freeze reporting (a stand-in that only logs when none, as in previews and tests).
        std::unique_ptr<DiagnosticsServicing> diagnostics;
        std::unique_ptr<DesktopNotifications> notifications;
        std::unique_ptr<AppearanceWatch> appearance;
        std::unique_ptr<BusNameWatch> publicApp;
        // Optional: records the start and stop steps (tests).
        std::shared_ptr<ServiceTrace> trace;
    };

    struct Options {
        // False for developer models: settings changes are neither saved nor applied to shortcuts or the island.
        bool persistSettings = true;
        bool ownerBuild = false;
        // The settings to start with; Settings::load() when none.
        std::optional<Settings> settings;
        // Not owned; the standard store when null.
        UserDefaults* defaults = nullptr;
        // The in-memory library of the developer modes: update e-mails are not sent.
        bool previewMode = false;
        QString version;     // display version; "Unknown" when empty in feedback
        QString build;       // build number text; "?" when empty in feedback
        // Whether a prepared Whisper model is on this computer (feedback facts).
        std::function<bool()> whisperPrepared;
        // The system's dark preference at start; read from the desktop when none.
        std::optional<bool> systemIsDark;
        // The speaking-span watcher's platform; the standard one (with the detected call's browser process)
        // when none.
        std::function<std::unique_ptr<ActiveSpeakerWatcher>(AppModel&)> makeActiveSpeakers;
        // The clipboard the copy commands write (the meeting page, a meeting's files, the owner statistics); not
        // owned, must outlive the model. None: nothing is copied.
        Clipboard* clipboard = nullptr;
        // The secret store the owner statistics read their password from; not owned. The desktop's when null.
        SecretStore* secrets = nullptr;
        // Tests only: the owner statistics' address (a loopback server). The service's own over HTTPS when none.
        std::optional<QUrl> analyticsEndpoint;
    };

    // Construction (AppModel.cpp; the standard services and options in AppModelServices.cpp)
    AppModel(Services services, Options options, QObject* parent = nullptr);
    ~AppModel() override;

    // The services for the real application but the windows, the shortcuts and the calendars (the caller's).
    static Services standardServices();
    // The options of the application's own model: this build's variant, version and build number.
    static Options standardOptions();

    // Start and stop (AppModelStart.cpp)
    void start();
    void stop();
    // The library's launch tidying (the repairs, the twin merge, the held files, the media sweep, the takes
    // without a duration) waits from hold until release: the launch holds it until the window's first frame.
    // Without a hold start() runs it itself. With `then`, each step and then `then` take a turn of the event loop
    // of their own (none once this model is gone). (AppModelLibrary.cpp)
    void holdLibraryTidying() { m_tidyingHeld = true; }
    void releaseLibraryTidying(std::function<void()> then = {});
    // Quitting while a capture is busy: stops and files a recording or paused take, then `done`.
    void flushRecordingForQuit(std::function<void()> done) { capture().flushRecordingForQuit(std::move(done)); }
    // Crash and freeze reporting, started by the launch after the update service.
    void startCrashReports() { m_services.diagnostics->startCrashReports(); }
    // The crash-report flow of the standard launch, which needs the model itself.
    void setDiagnostics(std::unique_ptr<DiagnosticsServicing> diagnostics) { m_services.diagnostics = std::move(diagnostics); }

    // Services (here; defaults() in AppModel.cpp)
    [[nodiscard]] SearchServicing& search() const { return *m_services.search; }
    [[nodiscard]] SummaryServicing& summaries() const { return *m_services.summaries; }
    [[nodiscard]] PermissionsWatching& permissions() const { return *m_services.permissions; }
    [[nodiscard]] CallDetecting& calls() const { return *m_services.calls; }
    [[nodiscard]] WindowCoordinating& windows() const { return *m_services.windows; }
    [[nodiscard]] GoogleServicing& google() const { return *m_services.google; }
    [[nodiscard]] HotKeyRegistering& hotKeys() const { return *m_services.hotKeys; }
    [[nodiscard]] CalendarServicing& calendar() const { return *m_services.calendar; }
    [[nodiscard]] LibraryServicing& store() const { return *m_services.store; }
    [[nodiscard]] CaptureServicing& capture() const { return *m_services.capture; }
    [[nodiscard]] MediaServicing& media() const { return *m_services.media; }
    [[nodiscard]] Notifier& notifier() const { return *m_notifier; }
    // The island's state and rules (made and wired in AppModel.cpp).
    [[nodiscard]] IslandState& island() const { return *m_island; }
    [[nodiscard]] IslandState* islandObject() const { return m_island; }
    // The owner statistics client (made in AppModel.cpp), one for the model's life.
    [[nodiscard]] OwnerAnalytics* ownerAnalytics() const { return m_ownerAnalytics; }
    [[nodiscard]] SearchHost* searchHost() const;
    // The same, as the application layer drives it: opening the search sheet (for a kind, or within a meeting).
    [[nodiscard]] AppSearchHost& appSearchHost() const { return *m_searchHost; }
    [[nodiscard]] UserDefaults& defaults() const;
    [[nodiscard]] const Options& options() const { return m_options; }

    // Settings (AppModel.cpp)
    [[nodiscard]] const Settings& settings() const { return m_appSettings->current(); }
    [[nodiscard]] AppSettings& appSettings() const { return *m_appSettings; }
    // Assign a changed copy of the whole record; runs the settings change handling.
    void setSettings(const Settings& settings);
    [[nodiscard]] bool persistSettings() const { return m_options.persistSettings; }

    // The status line: the status, the undo offers (committed at quit) and the meetings they hide.
    [[nodiscard]] StatusLine* statusLine() const { return m_statusLine; }

    // Navigation: where the user is, and opening a meeting (the Navigation object's).
    [[nodiscard]] Navigation& navigation() const { return *m_navigation; }
    [[nodiscard]] Navigation* navigationObject() const { return m_navigation; }
    // Today's date, moved on at midnight by the day-change watch (AppModelStart.cpp).
    [[nodiscard]] QDate today() const { return m_today; }
    [[nodiscard]] int transcriptRevision() const { return m_transcriptRevision; }
    void raiseTranscriptRevision();
    [[nodiscard]] int successPulse() const { return m_successPulse; }
    void raiseSuccessPulse();
    [[nodiscard]] std::vector<AppSection> visibleSections() const;

    // The index kept in step with the library, the capture and the calls (made in AppModelSpeakers.cpp).
    [[nodiscard]] SearchUpkeep& searchUpkeep() const { return *m_searchUpkeep; }

    // Permissions: the watcher, and the application's requests through it (the calendars asked of the calendar
    // service, the address books of the people photos), which every set-up surface's request goes to (made with
    // the first run, AppModelSettings.cpp).
    [[nodiscard]] QObject* permissionsObject() const { return permissions().watcher(); }
    [[nodiscard]] AccessRequests& accessRequests() const { return *m_accessRequests; }

    // Account: the Google account's state and flows are an object of their own (`googleAccount()`, made and
    // followed in AppModel.cpp); callers reach it through googleAccount().
    [[nodiscard]] GoogleAccountState& googleAccount() const { return *m_googleAccount; }
    [[nodiscard]] GoogleAccountState* googleAccountObject() const { return m_googleAccount.get(); }

    // The first run (AppModelSettings.cpp; the first run's own object does the work, the guide is the process's)
    [[nodiscard]] FirstRun* firstRun() const { return m_firstRun; }
    [[nodiscard]] PermissionGuide* permissionGuide() const { return &PermissionGuide::shared(); }
    [[nodiscard]] bool isReplayingOnboarding() const { return m_firstRun && m_firstRun->replaying(); }

    // Updates (AppModelSettings.cpp)
    // Shows the main window for the update service's notice; the settings page follows the service.
    void setUpdates(Updates* updates);
    [[nodiscard]] Updates* updates() const { return m_updates; }
    // What the update service reads of the model: it, weakly, its busy check and the status line.
    [[nodiscard]] Updates::Inputs updateInputs();

    // Feedback: a draft over the summary queue's mail composer (AppModelAppearance.cpp).
    [[nodiscard]] FeedbackDraft feedback() const;

    // Appearance and stand-down: objects of their own (made and wired in AppModelAppearance.cpp).
    [[nodiscard]] bool usesDarkAppearance() const { return m_appearance->dark(); }
    [[nodiscard]] bool systemIsDark() const { return m_appearance->systemIsDark(); }
    [[nodiscard]] bool standingDownForPublicApp() const { return m_standDown->standingDown(); }

    // Capture and calls (AppModelCapture.cpp)
    // The recording's state (the capture service's session): the take's meeting, its start, its call, the
    // elapsed text and levels, the meeting just saved and the recovery after a problem.
    [[nodiscard]] CaptureSession* captureSession() const { return &capture().session(); }
    [[nodiscard]] bool captureAvailable() const;
    // What a detected call means, every take start and the activity card (made in AppModelIsland.cpp).
    [[nodiscard]] CallResponder& callResponder() const { return *m_callResponder; }

    // The global shortcuts and the commands they, the menus and the window run (made and wired in AppModel.cpp).
    [[nodiscard]] ShortcutCommands& commands() const { return *m_commands; }

    // Library (AppModelLibrary.cpp)
    [[nodiscard]] RecordingsList* recordingsList() const { return m_recordings; }
    void reloadRecordings();

    // The whiteboard (made with the tour in AppModelTour.cpp): the board opened for a meeting, drawing on the screen
    // and over a file opened from the island, and the filer of its drawings (Mivo/whiteboard/). The board's window
    // is the window coordinator's.
    [[nodiscard]] WhiteboardDrawing& whiteboard() const { return *m_whiteboard; }
    // The teleprompter (AppModelWorkspace.cpp): the prompter's object, made there; its commands are
    // prompter()->commands().
    [[nodiscard]] Prompter* prompter() const { return m_prompter; }

    // Speakers (the naming object; its making and what follows a filed take in AppModelSpeakers.cpp)
    [[nodiscard]] SpeakerNaming& speakers() const { return *m_speakers; }
    [[nodiscard]] SpeakerNaming* speakersObject() const { return m_speakers.get(); }

    // Files, removals, the viewer, screenshots and the Recordings page (made and wired in AppModelFiles.cpp)
    [[nodiscard]] MeetingFiles* files() const { return m_files; }
    [[nodiscard]] ViewerState* viewer() const { return m_viewer; }
    [[nodiscard]] RecordingsPage* recordingsPage() const { return m_recordingsPage; }

    // The meeting page (its inputs and what it asks for, wired in AppModelWorkspace.cpp; its Recording tab's
    // movie actions are workspace()->makeRecordingActions)
    [[nodiscard]] Workspace* workspace() const { return m_workspace; }

    // The settings page (its inputs and what they follow in AppModelSettings.cpp)
    [[nodiscard]] SettingsPage* settingsPage() const { return m_settingsPage; }

    // The setup tour (AppModelTour.cpp): its state and actions, made with the model and kept for its life.
    [[nodiscard]] SetupTour* tour() const { return m_tour; }
    [[nodiscard]] TourDriver* tourDriver() const { return m_tourDriver; }
    // The first run (or its replay) stands on the tour step.
    [[nodiscard]] bool isTouring() const;
    // The tour's pretend event while touring with no call detected and the capture idle.
    [[nodiscard]] std::optional<CalendarMeeting> tourEvent() const;
    [[nodiscard]] bool tourOffered() const { return settings().tourOffered; }
    // Home's offer and the settings page: the tour again from its start card; the offer's cross.
    Q_INVOKABLE void replayTour() { m_tourDriver->replay(); }
    Q_INVOKABLE void dismissTourOffer() { m_tourDriver->setOffered(false); }
    // The main window's view hands in its window (the tour's layer shows over it while touring; null drops it).
    Q_INVOKABLE void setTourLayerWindow(QObject* window)
    {
        if (m_tourLayer)
            m_tourLayer->setWindow(window);
    }

signals:
    void todayChanged();
    void transcriptRevisionChanged();
    void successPulseChanged();
    void appearanceChanged();
    void standingDownChanged();
    void accountChanged();
    void isSigningInChanged();
    void captureChanged();
    void settingsChanged();
    // isTouring (and with it the tour's pretend event) changed.
    void tourChanged();
    // start() attached the services: the state they make then (the model setup) can be followed.
    void servicesAttached();

private:
    // AppModel.cpp
    void trace(const QString& step) const;
    // Runs `fn` on a later turn of the event loop while the model exists.
    void queue(std::function<void(AppModel&)> fn);
    void applySettingsChange(const Settings& previous);
    AppSettings* makeSettings();
    // AppModelStart.cpp
    void observeDayChange();
    // AppModelCalendar.cpp: hands the calendars what they read and the services their reports land in, and
    // shows their island's and windows' part.
    void attachCalendar();
    void followCalendarModel(CalendarModel& model);
    // AppModelLibrary.cpp
    void runLibraryMaintenance();
    void tidyLibrary(std::function<void()> then = {});
    // Hands the summary queue what it reads and the services its reports land in, and shows and refreshes the rest.
    void attachSummaries();
    // AppModelAppearance.cpp
    void makeAppearance();
    void watchPublicApp();
    void watchSystemAppearance();
    AppearanceState* m_appearance = nullptr;
    PublicAppStandDown* m_standDown = nullptr;
    // AppModelSettings.cpp: the first run
    void makeFirstRun();
    AccessRequests* m_accessRequests = nullptr;
    FirstRun* m_firstRun = nullptr;
    // AppModel.cpp: the account's state (its changes shown as the model's) and the owner statistics made.
    void makeGoogleAccount();
    void makeOwnerAnalytics();
    // AppModelIsland.cpp: what the island reads, and what its requests become; the call responder over the island.
    IslandState::Inputs islandInputs();
    void attachIsland();
    // AppModelWorkspace.cpp
    void makePrompter();
    // AppModelCapture.cpp
    // The capture's inputs given, and its reports followed: the status line, the recordings, the success pulse of
    // a filed take, and what follows a filed take or a redone transcript.
    void attachCapture();
    // AppModelSpeakers.cpp
    // The index upkeep, the naming object over the library, the capture, the account and the label source, and
    // what follows a filed take; the naming's signals followed: a rewritten transcript raises the revision,
    // written content reloads the recordings and the index.
    void makeSpeakers();
    // AppModelWorkspace.cpp
    void makeWorkspace();
    // The tour's stop (by name) into the page, whenever the stop or the touring may have changed.
    void pushTourStop();
    // AppModelFiles.cpp
    void makeFiles();
    MeetingFiles* m_files = nullptr;
    ViewerState* m_viewer = nullptr;
    RecordingsPage* m_recordingsPage = nullptr;
    std::unique_ptr<class Screenshots> m_screenshots;
    // The call links and files the viewer and a meeting's files open (the desktop's).
    std::unique_ptr<LinkOpening> m_links;
    // AppModelSettings.cpp
    void makeSettingsPage();

    Services m_services;
    Options m_options;
    Navigation* m_navigation;
    StatusLine* m_statusLine;
    AppSettings* m_appSettings;
    IslandState* m_island;
    Prompter* m_prompter = nullptr;
    OwnerAnalytics* m_ownerAnalytics = nullptr;
    AppSearchHost* m_searchHost = nullptr;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<Updates> m_updates;

    QDate m_today;
    TimeSource::Token m_dayToken = 0;
    // AppModelTour.cpp
    void makeTour();
    WhiteboardDrawing* m_whiteboard = nullptr;
    SetupTour* m_tour = nullptr;
    TourDriver* m_tourDriver = nullptr;
    std::unique_ptr<TourLayerHost> m_tourLayer;
    int m_transcriptRevision = 0;
    int m_successPulse = 0;

    std::unique_ptr<GoogleAccountState> m_googleAccount;

    RecordingsList* m_recordings;
    bool m_started = false;
    bool m_tidyingHeld = false;
    bool m_tidyingPending = false;

    // After the services they read, each after what it names: gone in the other order.
    std::unique_ptr<SearchUpkeep> m_searchUpkeep;
    std::unique_ptr<SpeakerNaming> m_speakers;
    std::unique_ptr<TakeFollowUp> m_takeFollowUp;
    std::unique_ptr<CallResponder> m_callResponder;
    Workspace* m_workspace = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    std::unique_ptr<SettingsHost> m_settingsHost; // the application layer's part of the page: the shortcuts
    // Last: gone before the services its inputs name.
    std::unique_ptr<ShortcutCommands> m_commands;
};
