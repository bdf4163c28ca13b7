#pragma once
// The meeting page's state: the page of the open meeting (`page`, a WorkspacePage made afresh for every meeting
// opened), and the last-meeting brief of the meeting the island is armed for. It reads the rest of the
// application only through the inputs `attach` hands over and changes nothing of it but through them; the
// application model makes it, wires the inputs and tells it when they changed (`refresh`).
//
// Basic usage (core/AppModelWorkspace.cpp):
//     Workspace workspace;
//     workspace.attach(inputs);                    // once; the page follows the open meeting from then on
//     connect(..., [&] { workspace.refresh(); });  // any input changed: the page reads again on the next turn
//     workspace.brief(meeting);                    // the last-meeting brief of any meeting
//
// Thread rule: main thread only.
#include "calendar/CalendarMeeting.h"
#include "capture/CaptureState.h"
#include "library/Models.h"
#include "preferences/Settings.h"
#include "services/Navigation.h"
#include "speakers/MeetingPeople.h"
#include "summaries/SummaryService.h"
#include "workspace/MeetingBrief.h"
#include "workspace/RecordingInputs.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class CalendarModel;
class Clipboard;
class MeetingStore;
class Prompter;
class WorkspacePage;

class Workspace : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("workspace/WorkspacePage.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    // The page of the open meeting; null while none is open.
    Q_PROPERTY(WorkspacePage* page READ page NOTIFY pageChanged)

public:
    enum class StatusKind { neutral, ok, error };

    // What the page reads and calls; none of it is owned. A missing function reads as "nothing" (no meeting, no
    // summary, not busy) and a missing operation does nothing.
    struct Inputs {
        MeetingStore* store = nullptr;
        Clipboard* clipboard = nullptr;
        // The script and notes editors' one input (the Teleprompter and Notes tabs).
        Prompter* prompter = nullptr;
        std::function<Meeting*()> currentMeeting;
        std::function<Settings()> settings;
        std::function<std::optional<MailAccount>()> account;
        // The title of the section the meeting was opened from ("Home", "Settings").
        std::function<QString()> sectionTitle;
        // The selected tab, kept by the application's navigation.
        std::function<WorkspaceTab()> tab;
        std::function<void(WorkspaceTab)> setTab;
        // The setup tour: whether it runs and its current stop by raw name ("recap").
        std::function<bool()> isTouring;
        std::function<QString()> tourStop;
        // The recording: its meeting and the capture's state.
        std::function<Meeting*()> recordingMeeting;
        std::function<CaptureState()> captureState;
        // The calendar agenda, day by day in order (upcoming meetings).
        std::function<std::vector<CalendarMeeting>()> agenda;
        std::function<std::vector<CalendarMeeting>()> upcoming;
        // The summary queue's state of a meeting key.
        std::function<bool(const QString&)> summarizing;
        std::function<bool(const QString&)> summaryWaitsForCall;
        std::function<std::optional<QString>(const QString&)> summaryError;
        std::function<std::optional<QString>(const QString&)> summaryProgressLabel;
        std::function<SummaryAvailability()> availability;
        // Whether the user asked for the summaries model, and why model downloads wait (the wait's line).
        std::function<bool()> summariesRequested;
        std::function<std::optional<QString>()> modelWaitLine;
        // The preview run's sample summary: while set, every meeting reads it in place of its stored summary.
        std::optional<MeetingSummary> previewSummary;
        // What was said in the meeting's stored transcript and its word count; none when it cannot be read.
        std::function<std::optional<std::pair<QString, int>>(Meeting*)> spoken;
        std::function<QString()> followUpButtonTitle;
        // Meeting preparation's state of a meeting key.
        std::function<bool(const QString&)> preparing;
        std::function<std::optional<QString>(const QString&)> preparationError;

        // Operations.
        std::function<void()> closeMeeting;
        std::function<void(Meeting*)> openSearch;
        std::function<void(Meeting*)> join;
        std::function<void(Meeting*)> openFollowUpInMail;
        std::function<void(Meeting*)> prepare;
        std::function<void(Meeting*)> copyPreparationPrompt;
        std::function<void(Meeting*)> addTalkingPoints;
        std::function<void(Meeting*)> summarize;
        std::function<void(Meeting*)> openWhiteboard;
        std::function<void(Meeting*, WorkspaceTab tab)> openWorkspace;
        // Removes the event from its calendar (the calendars report the outcome); false when this build cannot.
        std::function<bool(const CalendarMeeting&)> deleteEvent;
        std::function<void(const QString& text, StatusKind kind)> setStatus;
        std::function<void()> refreshAvailability;
        // Starts the download of the summaries model (the Summary tab's model row).
        std::function<void()> downloadSummariesModel;
        // The Recording tab's share.
        RecordingInputs recording;
    };

    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    void attach(Inputs inputs);
    // Lets go of every input and of the pages' meetings (the application is ending): the pages read as empty.
    void detach();
    [[nodiscard]] const Inputs& inputs() const { return m_inputs; }
    [[nodiscard]] WorkspacePage* page() const { return m_page.get(); }

    // An input changed: the page (made for a newly opened meeting) reads again on the next turn of the event loop;
    // a burst of changes reads once.
    void refresh();
    // The library changed: what is built from stored summaries (the briefs) is stale too.
    void libraryChanged();
    // Reads again now (tests, previews).
    void refreshNow();

    // The brief of any meeting (none without earlier summarised meetings).
    [[nodiscard]] std::optional<MeetingBrief> brief(Meeting* meeting) const;
    [[nodiscard]] BriefContext briefContext() const;
    // Ticks a task of a brief on its source meeting; a save that fails says so and keeps the task open.
    bool resolve(const MeetingBrief::Pending& item, bool done);

    // The brief of the meeting the island is armed for, rebuilt when the island arms, a summary is stored, a task
    // is ticked or the library's meetings change; none while no meeting is armed.
    [[nodiscard]] const std::optional<MeetingBrief>& islandBrief() const { return m_islandBrief; }
    void setIslandMeeting(Meeting* meeting);
    void rebuildIslandBrief();

    void setStatus(const QString& text, StatusKind kind) const;

signals:
    void pageChanged();
    void islandBriefChanged();
    // Something the Recording tab reads changed (its transcript, the capture, speaker naming, a redo, a pending
    // playback position): the tab reads again.
    void recordingChanged();

private:
    void followCurrentMeeting();

    Inputs m_inputs;
    std::unique_ptr<WorkspacePage> m_page;
    std::unique_ptr<WorkspacePage> m_previousPage;
    bool m_refreshQueued = false;
    bool m_detached = false;
    Meeting* m_islandMeeting = nullptr;
    std::optional<MeetingBrief> m_islandBrief;
};
