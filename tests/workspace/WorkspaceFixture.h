#pragma once
// A meeting page over an in-memory library and plain inputs the test sets: the clock is virtual, the agenda,
// the capture, the summary queue's and the preparation's state are fields, and every operation the page calls
// is recorded.
#include "base/TimeSource.h"
#include "library/Models.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <functional>

#include <QSet>
#include <map>
#include <vector>

struct WorkspaceFixture {
    ScopedVirtualTime time;
    MeetingStore store{MeetingStore::Options{.inMemory = true, .autosave = false}};
    MemoryClipboard clipboard;
    Meeting* current = nullptr;
    WorkspaceTab tab = WorkspaceTab::Overview;
    QString section = QStringLiteral("Home");
    std::vector<CalendarMeeting> agenda;
    Meeting* recording = nullptr;
    CaptureState capture = CaptureState::idle();
    QSet<QString> summarizing;
    QSet<QString> waitsForCall;
    std::map<QString, QString> summaryErrors;
    std::map<QString, QString> progress;
    SummaryAvailability availability = SummaryAvailability::ready();
    bool requested = false;
    std::optional<QString> modelWait;
    std::optional<std::pair<QString, int>> spoken;
    QSet<QString> preparing;
    std::map<QString, QString> prepErrors;
    std::optional<MailAccount> account;
    QString mailButton = QStringLiteral("Open in Mail");
    bool deletes = true;
    Settings settings;

    // The Recording tab's share.
    std::map<QString, std::vector<TranscriptLine>> transcripts; // by meeting key
    std::vector<TranscriptLine> liveLines;
    std::optional<QString> otherName;
    bool callDetected = false;
    Meeting* justSaved = nullptr;
    QString screenPermission = QStringLiteral("granted");
    bool needsRelaunch = false;
    bool searchOpen = false;
    std::optional<double> pendingSeek;
    std::optional<std::vector<SpeakerNames::Voice>> voices;
    std::vector<Person*> candidates;
    bool renameWrites = true;
    std::optional<std::pair<QString, double>> redoing;
    std::optional<QString> redoBlocker;
    std::function<PlaybackModel*(const QString&, QObject*)> makePlayback;

    QStringList calls; // "join:<key>", "search:<key>", "recap:<key>", "summarize:<key>", "delete:<event id>", ...
    std::vector<std::pair<QString, Workspace::StatusKind>> statuses;
    Workspace workspace;

    WorkspaceFixture()
    {
        Workspace::Inputs in;
        in.store = &store;
        in.clipboard = &clipboard;
        in.currentMeeting = [this] { return current; };
        in.settings = [this] { return settings; };
        in.account = [this] { return account; };
        in.sectionTitle = [this] { return section; };
        in.tab = [this] { return tab; };
        in.setTab = [this](WorkspaceTab t) {
            calls << QStringLiteral("tab:") + WorkspaceTabs::rawValue(t);
            tab = t;
        };
        in.recordingMeeting = [this] { return recording; };
        in.captureState = [this] { return capture; };
        in.agenda = [this] { return agenda; };
        in.upcoming = [this] { return agenda; };
        in.summarizing = [this](const QString& k) { return summarizing.contains(k); };
        in.summaryWaitsForCall = [this](const QString& k) { return waitsForCall.contains(k); };
        in.summaryError = [this](const QString& k) -> std::optional<QString> {
            const auto it = summaryErrors.find(k);
            return it == summaryErrors.end() ? std::nullopt : std::optional(it->second);
        };
        in.summaryProgressLabel = [this](const QString& k) -> std::optional<QString> {
            const auto it = progress.find(k);
            return it == progress.end() ? std::nullopt : std::optional(it->second);
        };
        in.availability = [this] { return availability; };
        in.summariesRequested = [this] { return requested; };
        in.modelWaitLine = [this] { return modelWait; };
        in.spoken = [this](Meeting*) { return spoken; };
        in.followUpButtonTitle = [this] { return mailButton; };
        in.preparing = [this](const QString& k) { return preparing.contains(k); };
        in.preparationError = [this](const QString& k) -> std::optional<QString> {
            const auto it = prepErrors.find(k);
            return it == prepErrors.end() ? std::nullopt : std::optional(it->second);
        };
        auto record = [this](const char* what) {
            return [this, what](Meeting* m) { calls << QLatin1String(what) + QLatin1Char(':') + m->key(); };
        };
        in.closeMeeting = [this] {
            calls << QStringLiteral("close");
            current = nullptr;
        };
        in.openSearch = record("search");
        in.join = record("join");
        in.openFollowUpInMail = record("recap");
        in.prepare = record("prepare");
        in.copyPreparationPrompt = record("copyPrompt");
        in.addTalkingPoints = record("addAnswer");
        in.summarize = record("summarize");
        in.openWhiteboard = record("whiteboard");
        in.openWorkspace = [this](Meeting* m, WorkspaceTab t) {
            calls << QStringLiteral("open:") + m->key() + QLatin1Char('/') + WorkspaceTabs::rawValue(t);
        };
        in.deleteEvent = [this](const CalendarMeeting& e) {
            calls << QStringLiteral("delete:") + e.id;
            return deletes;
        };
        in.setStatus = [this](const QString& text, Workspace::StatusKind kind) { statuses.emplace_back(text, kind); };
        RecordingInputs& r = in.recording;
        r.transcript = [this](Meeting* m) {
            const auto it = transcripts.find(m->key());
            return it == transcripts.end() ? std::vector<TranscriptLine>{} : it->second;
        };
        r.liveLines = [this] { return liveLines; };
        r.otherName = [this](Meeting*) { return otherName; };
        r.captureAvailable = [this] { return callDetected || capture.isBusy(); };
        r.elapsed = [] { return QStringLiteral("1:05"); };
        r.justSaved = [this] { return justSaved; };
        r.recordShortcut = [] { return QStringLiteral("⌃⇧R"); };
        r.screenPermission = [this] { return screenPermission; };
        r.screenNeedsRelaunch = [this] { return needsRelaunch; };
        r.searchOpen = [this] { return searchOpen; };
        r.pendingSeek = [this] { return pendingSeek; };
        r.clearPendingSeek = [this] { pendingSeek.reset(); };
        r.startRecording = record("record");
        r.stopRecording = [this] { calls << QStringLiteral("stop"); };
        r.pause = [this] { calls << QStringLiteral("pause"); };
        r.resume = [this] { calls << QStringLiteral("resume"); };
        r.copyTranscript = [this](const std::vector<TranscriptLine>& lines, const std::optional<QString>&) {
            calls << QStringLiteral("copyTranscript:%1").arg(lines.size());
        };
        r.copyLine = [this](const TranscriptLine& line, const std::optional<QString>&) {
            calls << QStringLiteral("copyLine:") + line.text;
            return true;
        };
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
        r.redoBlocker = [this](Meeting*) { return redoBlocker; };
        r.redo = [this](Meeting* m, const QString& code) { calls << QStringLiteral("redo:") + m->key() + QLatin1Char(':') + code; };
        r.redoing = [this](const QString&) { return redoing; };
        r.makePlayback = [this](const QString& path, QObject* parent) -> PlaybackModel* {
            calls << QStringLiteral("play:") + path.section(QLatin1Char('/'), -1);
            return makePlayback ? makePlayback(path, parent) : nullptr;
        };
        workspace.attach(std::move(in));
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
        current = m;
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
