#pragma once
// A meeting page over an in-memory library (its media in a temporary folder), a real navigation, settings, status
// line, speaker naming and permission watcher, and services that answer what the test sets: the clock is virtual,
// the agenda (`calendar.events`), the capture (`capture`), the summary queue's state (`queue`) and the desktop's
// permission answers (`desktop`) are the test's, and every operation the page calls or asks for is recorded.
#include "base/TimeSource.h"
#include "doubles/FakePermissionProbe.h"
#include "library/Models.h"
#include "library/MeetingStore.h"
#include "doubles/ServiceFakes.h"
#include "onboarding/Permissions.h"
#include "platform/Clipboard.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "recordings/RecordingEdits.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/CaptureServicing.h"
#include "services/PermissionsWatching.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "speakers/SpeakerNaming.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <functional>

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

// The summary queue as the page reads it: the meetings being summarised, the availability and the model setup
// are the test's; summarising and mailing a recap are recorded in `calls`.
class PageQueue final : public SummaryServicing {
public:
    explicit PageQueue(QStringList& calls) : m_calls(calls) {}
    QSet<QString> summarizing;
    SummaryAvailability ready = SummaryAvailability::ready();
    ModelSetup* setup = nullptr;

    void refreshModelStatus(std::function<void()>) override {}
    void continueModelSetup() override {}
    void refreshAvailability(std::function<void()>) override {}
    void resumePendingSummaries() override {}
    void openMailComposer(const QString&, const QString&, const QString&) override {}
    [[nodiscard]] bool isSummarizing(const QString& key) const override { return summarizing.contains(key); }
    [[nodiscard]] SummaryAvailability availability() const override { return ready; }
    [[nodiscard]] ModelSetup* modelSetup() const override { return setup; }
    void summarize(Meeting* m, bool, bool) override { m_calls << QStringLiteral("summarize:") + m->key(); }
    void openFollowUpInMail(Meeting* m) override { m_calls << QStringLiteral("recap:") + m->key(); }

private:
    QStringList& m_calls;
};

// The capture as the page reads it: its state, session, live lines and redos are the test's; a redo is recorded in
// `calls`.
class PageCapture final : public CaptureServicing {
public:
    explicit PageCapture(QStringList& calls) : m_calls(calls) {}
    std::vector<TranscriptLine> liveLines;
    std::map<QString, RedoProgress> redoing; // by meeting key
    std::optional<QString> redoBlocker;

    void setState(const CaptureState& state)
    {
        m_state = state;
        emit stateChanged();
    }
    [[nodiscard]] CaptureState state() const override { return m_state; }
    [[nodiscard]] bool lastFileFailed() const override { return false; }
    void startRecording(Meeting*, bool, bool) override {}
    void stopRecording() override {}
    void flushRecordingForQuit(std::function<void()> done) override { done(); }
    [[nodiscard]] CaptureSession& session() override { return m_session; }
    [[nodiscard]] std::vector<TranscriptLine> liveTranscript() const override { return liveLines; }
    [[nodiscard]] std::optional<QString> redoTranscriptBlocker(Meeting*) const override { return redoBlocker; }
    void redoTranscript(Meeting* m, const QString& code) override
    {
        m_calls << QStringLiteral("redo:") + m->key() + QLatin1Char(':') + code;
    }
    [[nodiscard]] std::map<QString, RedoProgress> redoingTranscripts() const override { return redoing; }

private:
    QStringList& m_calls;
    CaptureSession m_session;
    CaptureState m_state = CaptureState::idle();
};

// The calendar as the page reads it: the agenda (also the upcoming meetings) is the test's; a removal is recorded
// in `calls` and answers `deletes`.
class PageCalendar final : public CalendarServicing {
public:
    explicit PageCalendar(QStringList& calls) : m_calls(calls) {}
    std::vector<CalendarMeeting> events;
    bool deletes = true;

    [[nodiscard]] std::vector<CalendarMeeting> agenda() override { return events; }
    [[nodiscard]] std::vector<CalendarMeeting> upcomingMeetings() override { return events; }
    [[nodiscard]] std::optional<CalendarMeeting> nextMeeting() const override { return std::nullopt; }
    bool deleteScheduledMeeting(const CalendarMeeting& e) override
    {
        m_calls << QStringLiteral("delete:") + e.id;
        return deletes;
    }
    void startCalendar() override {}
    void stopCalendar() override {}
    void startCountdown() override {}
    void stopCountdown() override {}
    void refreshCalendar() override {}
    void refreshGoogleCalendar(std::function<void()>) override {}
    void warmPeoplePhotos() override {}
    void createMeeting(MeetingSource) override {}
    void openFindTime() override {}

private:
    QStringList& m_calls;
};

// The permission service as the page reads it: the one watcher, over the desktop answers the test sets; the
// settings pages it opens and the relaunch it starts are recorded in `calls`.
class PagePermissions final : public PermissionsWatching {
public:
    PagePermissions(std::shared_ptr<FakePermissionAnswers> answers, UserDefaults& defaults, QStringList& calls)
    {
        Permissions::Options o;
        o.openPane = [&calls](SystemSettings::Pane pane) { calls << QStringLiteral("settings:") + SystemSettings::name(pane); };
        o.startDetached = [&calls](const QString&, const QStringList&) {
            calls << QStringLiteral("relaunch");
            return true;
        };
        o.quit = [&calls] { calls << QStringLiteral("quit"); };
        m_watcher = std::make_unique<Permissions>(std::make_unique<FakePermissionProbe>(std::move(answers)), defaults, o);
    }
    void start() override {}
    void stop() override {}
    [[nodiscard]] bool mayCaptureScreen() const override { return true; }
    void requestScreenRecording() override {}
    [[nodiscard]] Permissions* watcher() override { return m_watcher.get(); }

private:
    std::unique_ptr<Permissions> m_watcher;
};

// The movie's actions as the page hands them on: a video deletion and a movie shown in the file manager are
// recorded in `calls`.
class PageEdits final : public RecordingEdits, public FileManager {
public:
    explicit PageEdits(QStringList& calls) : m_calls(calls) {}
    void openResource(Resource*) override {}
    void rename(Meeting*, const QString&) override {}
    void deleteMeeting(Meeting*) override {}
    void deleteVideo(Meeting* m) override { m_calls << QStringLiteral("deleteVideo:") + m->key(); }
    void deleteScreenshot(Resource*) override {}
    void deleteRecordings(const std::vector<Meeting*>&, const std::vector<Resource*>&, bool) override {}
    void showItem(const QString& path, std::function<void(Shown)>) override
    {
        m_calls << QStringLiteral("show:") + path.section(QLatin1Char('/'), -1);
    }

private:
    QStringList& m_calls;
};

struct WorkspaceFixture {
    ScopedVirtualTime time;
    QTemporaryDir folder;
    MeetingStore store{MeetingStore::Options{.supportFolder = folder.path(), .inMemory = true, .autosave = false}};
    MemoryClipboard clipboard;
    MemoryUserDefaults defaults;
    // "join:<key>", "search:<key>", "whiteboard:<key>", "record:<key>", "recap:<key>", "summarize:<key>",
    // "delete:<event id>", "tab:<tab>", "close", "settings:<pane>", "relaunch", "play:<file>", ...
    QStringList calls;
    Navigation navigation;
    AppSettings settings{AppSettings::Options{}};
    StatusLine status;
    PageQueue queue{calls};
    PageCapture capture{calls};
    FakeCallDetector detector;
    PageCalendar calendar{calls};

    // The Recording tab's share: the naming object over the library, the desktop's permission answers (every
    // kind granted until the test says otherwise and reads them again), the movie's actions.
    std::unique_ptr<SpeakerNaming> speakers = [this] {
        SpeakerNaming::Options o;
        o.store = &store;
        o.defaults = &defaults;
        o.watcher = std::make_unique<ActiveSpeakerWatcher>(ActiveSpeakerWatcher::Platform{});
        return std::make_unique<SpeakerNaming>(std::move(o));
    }();
    std::shared_ptr<FakePermissionAnswers> desktop = [] {
        auto answers = std::make_shared<FakePermissionAnswers>();
        answers->all(DesktopGrant::granted);
        return answers;
    }();
    PagePermissions permissions{desktop, defaults, calls};
    PageEdits edits{calls};
    std::function<PlaybackModel*(const QString&, QObject*)> makePlayback;

    // Every line the status line was given, in order.
    std::vector<std::pair<QString, Workspace::StatusKind>> statuses;
    Workspace workspace;

    WorkspaceFixture()
    {
        QObject::connect(&status, &StatusLine::statusPosted,
                         [this] { statuses.emplace_back(status.status().text, status.status().kind); });
        QObject::connect(&navigation, &Navigation::tabChanged,
                         [this] { calls << QStringLiteral("tab:") + WorkspaceTabs::rawValue(navigation.tab()); });
        QObject::connect(&navigation, &Navigation::currentMeetingChanged, [this] {
            if (!navigation.currentMeeting())
                calls << QStringLiteral("close");
        });
        permissions.watcher()->refresh();
        Workspace::Inputs in;
        in.store = &store;
        in.navigation = &navigation;
        in.settings = &settings;
        in.status = &status;
        in.summaries = &queue;
        in.capture = &capture;
        in.calls = &detector;
        in.calendar = &calendar;
        in.clipboard = &clipboard;
        RecordingInputs& r = in.recording;
        r.speakers = speakers.get();
        r.permissions = &permissions;
        r.edits = &edits;
        r.files = &edits;
        r.makePlayback = [this](const QString& path, QObject* parent) -> PlaybackModel* {
            calls << QStringLiteral("play:") + path.section(QLatin1Char('/'), -1);
            return makePlayback ? makePlayback(path, parent) : nullptr;
        };
        workspace.attach(std::move(in));
        auto record = [this](const char* what) {
            return [this, what](Meeting* m) { calls << QLatin1String(what) + QLatin1Char(':') + m->key(); };
        };
        QObject::connect(&workspace, &Workspace::searchWanted, record("search"));
        QObject::connect(&workspace, &Workspace::joinWanted, record("join"));
        QObject::connect(&workspace, &Workspace::whiteboardWanted, record("whiteboard"));
        QObject::connect(&workspace, &Workspace::recordingWanted, record("record"));
    }
    WorkspaceFixture(const WorkspaceFixture&) = delete;
    WorkspaceFixture& operator=(const WorkspaceFixture&) = delete;

    // Stores the lines as the meeting's transcript, in a file of a new name each time (so no read of the naming
    // object's cache stands in for it).
    void transcript(Meeting* m, const std::vector<TranscriptLine>& lines)
    {
        m->setTranscriptFilename(TranscriptFile::newFileName());
        EXPECT_TRUE(TranscriptFile::write(store.mediaDirectory() + QLatin1Char('/') + *m->transcriptFilename(), lines).written);
    }
    // The meeting's stored transcript as the naming object reads it.
    [[nodiscard]] std::vector<TranscriptLine> storedTranscript(Meeting* m) const { return speakers->transcript(*m); }

    void detectCall()
    {
        detector.setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}});
    }
    [[nodiscard]] QDateTime now() const { return time.clock.now(); }
    // A stored meeting made now.
    Meeting* meeting(const QString& key, const QString& url = {}, const QString& title = QStringLiteral("Design review"))
    {
        auto m = std::make_unique<Meeting>(key, url, title, MeetingSource::calendar);
        m->setCreatedAt(now());
        return store.insert(std::move(m));
    }
    // Opens the meeting's page (reads now).
    WorkspacePage* open(Meeting* m)
    {
        navigation.setCurrentMeeting(m);
        workspace.refreshNow();
        return workspace.page();
    }
    WorkspacePage* reread()
    {
        workspace.refreshNow();
        return workspace.page();
    }
    static CalendarMeeting event(const QString& id, const QDateTime& start, int attendees = 0, bool invited = false)
    {
        CalendarMeeting e;
        e.id = id;
        e.title = QStringLiteral("Design review");
        e.start = start;
        e.end = start.addSecs(1800);
        for (int i = 0; i < attendees; ++i)
            e.attendees.push_back(Attendee{std::nullopt, QStringLiteral("guest%1@example.org").arg(i)});
        if (invited) {
            e.organizer = Attendee{QStringLiteral("Host"), QStringLiteral("host@example.org")};
            e.myStatus = RSVPStatus::accepted;
        }
        return e;
    }
};
