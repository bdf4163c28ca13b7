#pragma once
// A meeting page over an in-memory library, a real navigation, settings and status line, and services that
// answer what the test sets: the clock is virtual, the agenda (`calendar.events`), the capture (`capture`) and
// the summary queue's state (`queue`) are the test's, and every operation the page calls is recorded.
#include "base/TimeSource.h"
#include "library/Models.h"
#include "library/MeetingStore.h"
#include "doubles/ServiceFakes.h"
#include "platform/Clipboard.h"
#include "services/AppSettings.h"
#include "services/CalendarServicing.h"
#include "services/CaptureServicing.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <functional>

#include <QSet>
#include <map>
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

struct WorkspaceFixture {
    ScopedVirtualTime time;
    MeetingStore store{MeetingStore::Options{.inMemory = true, .autosave = false}};
    MemoryClipboard clipboard;
    // "join:<key>", "search:<key>", "recap:<key>", "summarize:<key>", "delete:<event id>", "tab:<tab>", "close", ...
    QStringList calls;
    Navigation navigation;
    AppSettings settings{AppSettings::Options{}};
    StatusLine status;
    PageQueue queue{calls};
    PageCapture capture{calls};
    FakeCallDetector detector;
    PageCalendar calendar{calls};

    // The Recording tab's share.
    std::map<QString, std::vector<TranscriptLine>> transcripts; // by meeting key
    QString screenPermission = QStringLiteral("granted");
    bool needsRelaunch = false;
    std::optional<std::vector<SpeakerNames::Voice>> voices;
    std::vector<Person*> candidates;
    bool renameWrites = true;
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
        auto record = [this](const char* what) {
            return [this, what](Meeting* m) { calls << QLatin1String(what) + QLatin1Char(':') + m->key(); };
        };
        in.openSearch = record("search");
        in.join = record("join");
        in.openWhiteboard = record("whiteboard");
        in.openWorkspace = [this](Meeting* m, WorkspaceTab t) {
            calls << QStringLiteral("open:") + m->key() + QLatin1Char('/') + WorkspaceTabs::rawValue(t);
        };
        RecordingInputs& r = in.recording;
        r.transcript = [this](Meeting* m) {
            const auto it = transcripts.find(m->key());
            return it == transcripts.end() ? std::vector<TranscriptLine>{} : it->second;
        };
        r.screenPermission = [this] { return screenPermission; };
        r.screenNeedsRelaunch = [this] { return needsRelaunch; };
        r.startRecording = record("record");
        r.voices = [this](Meeting*) { return voices; };
        r.mightHaveSeveralSpeakers = [this](Meeting*) { return !voices; };
        r.voiceCandidates = [this](Meeting*) { return candidates; };
        r.nameVoice = [this](Meeting*, int voice, Person* p) {
            calls << QStringLiteral("nameVoice:%1:").arg(voice) + (p ? p->email() : QStringLiteral("none"));
        };
        r.renameSpeaker = [this](Meeting*, const TranscriptLine& line, const QString& name, bool all) {
            calls << QStringLiteral("rename:%1:%2:%3").arg(line.voice ? QString::number(*line.voice) : QStringLiteral("-"), name,
                                                          all ? QStringLiteral("all") : QStringLiteral("one"));
            return renameWrites;
        };
        r.makePlayback = [this](const QString& path, QObject* parent) -> PlaybackModel* {
            calls << QStringLiteral("play:") + path.section(QLatin1Char('/'), -1);
            return makePlayback ? makePlayback(path, parent) : nullptr;
        };
        workspace.attach(std::move(in));
    }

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
