#pragma once
// The meeting page's state: the page of the open meeting (`page`, a WorkspacePage made afresh for every meeting
// opened), and the last-meeting brief of the meeting the island is armed for. It reads the services `attach`
// hands over, follows their signals and changes nothing of the application but through them; what only the
// application above it can do (join a call, open the search sheet or the whiteboard, start a take) it asks for by
// its signals, and the setup tour's stop is pushed into it. The application model makes it, hands it the services
// and connects those signals.
//
// Basic usage (core/AppModelWorkspace.cpp):
//     Workspace workspace;
//     workspace.attach(inputs);        // once; the page follows the open meeting and the services from then on
//     workspace.followSummaryQueue();  // when the summary queue's setup and preparation exist
//     connect(&workspace, &Workspace::joinWanted, ...);   // and searchWanted, whiteboardWanted, recordingWanted
//     workspace.setTourStop(name);     // whenever the tour's stop or the touring changes
//     workspace.brief(meeting);        // the last-meeting brief of any meeting
//
// Thread rule: main thread only.
#include "base/TimeSource.h"
#include "calendar/CalendarMeeting.h"
#include "capture/CaptureState.h"
#include "library/Models.h"
#include "preferences/Settings.h"
#include "services/Navigation.h"
#include "services/StatusMessage.h"
#include "speakers/MeetingPeople.h"
#include "summaries/SummaryService.h"
#include "workspace/MeetingBrief.h"
#include "workspace/RecordingInputs.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

class AppSettings;
class CalendarServicing;
class CallDetecting;
class CaptureServicing;
class Clipboard;
class GoogleAccountState;
class MeetingPreparation;
class MeetingStore;
class ModelSetup;
class Prompter;
class RecordingActions;
class StatusLine;
class SummaryServicing;
class WorkspacePage;

class Workspace : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("workspace/WorkspacePage.h")
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    // The page of the open meeting; null while none is open.
    Q_PROPERTY(WorkspacePage* page READ page NOTIFY pageChanged)

public:
    // Status lines in the status line's own kinds.
    using StatusKind = StatusMessage::Kind;

    // What the page reads and calls and whose signals it follows; none of it is owned, all of it outlives the
    // page. A missing service reads as "nothing" (no meeting, no summary, not busy); what only the application can
    // do the page asks for by its signals.
    struct Inputs {
        MeetingStore* store = nullptr;
        Navigation* navigation = nullptr;
        AppSettings* settings = nullptr;
        StatusLine* status = nullptr;
        GoogleAccountState* account = nullptr;
        // The summary queue, with the model setup and the meeting preparation it gives once services attach.
        SummaryServicing* summaries = nullptr;
        CaptureServicing* capture = nullptr;
        // The detected call (the Recording tab's card shows during one).
        CallDetecting* calls = nullptr;
        CalendarServicing* calendar = nullptr;
        Clipboard* clipboard = nullptr;
        // The script and notes editors' one input (the Teleprompter and Notes tabs).
        Prompter* prompter = nullptr;

        // The preview run's sample summary: while set, every meeting reads it in place of its stored summary.
        std::optional<MeetingSummary> previewSummary;
        // The Recording tab's share.
        RecordingInputs recording;
    };

    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    // From then on the page also reads again at every minute (over, the removal menu and the day labels move
    // with time).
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
    // The summary queue's model setup and meeting preparation exist (services attached) and the calendar model
    // may have changed: the page follows them from now on.
    void followSummaryQueue();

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

    // The setup tour's current stop by raw name ("recap"; "" before its first stop), none while the tour does not
    // run. Pushed whenever the tour's stop or the touring may have changed; the page reads again each time.
    [[nodiscard]] const std::optional<QString>& tourStop() const { return m_tourStop; }
    void setTourStop(const std::optional<QString>& stop);

    // The recording player's actions for one of the library's meetings (save a copy, delete the video, show in
    // Files) over the page's capture, status line, edits and file manager; owned by `parent`.
    [[nodiscard]] RecordingActions* makeRecordingActions(Meeting* meeting, QObject* parent) const;

    // What the page reads of the services.
    [[nodiscard]] Meeting* currentMeeting() const;
    [[nodiscard]] std::optional<MailAccount> account() const;
    // The calendar's upcoming meetings.
    [[nodiscard]] std::vector<CalendarMeeting> upcoming() const;
    [[nodiscard]] ModelSetup* modelSetup() const;
    [[nodiscard]] MeetingPreparation* preparation() const;

signals:
    void pageChanged();
    void islandBriefChanged();
    // Something the Recording tab reads changed (its transcript, the capture, speaker naming, the screen
    // permission, a redo, a pending playback position): the tab reads again.
    void recordingChanged();

    // What the page asks of the application above it, for one of the library's meetings.
    // Join the meeting's call (its link opened for the signed-in account) and arm the island for it.
    void joinWanted(Meeting* meeting);
    // Open the search sheet scoped to the meeting (the search state is the application's).
    void searchWanted(Meeting* meeting);
    // Show the whiteboard for the meeting.
    void whiteboardWanted(Meeting* meeting);
    // Start a take of the meeting (the application ties it to the call detected now).
    void recordingWanted(Meeting* meeting);

private:
    void followCurrentMeeting();
    void follow();

    Inputs m_inputs;
    // The connections `attach` made to the services (a later `attach` or `detach` drops them).
    std::vector<QMetaObject::Connection> m_followed;
    std::unique_ptr<WorkspacePage> m_page;
    std::unique_ptr<WorkspacePage> m_previousPage;
    // The once-a-minute refresh, from `attach` until `detach`.
    TimeSource::Token m_tick = 0;
    bool m_refreshQueued = false;
    bool m_detached = false;
    Meeting* m_islandMeeting = nullptr;
    std::optional<MeetingBrief> m_islandBrief;
    std::optional<QString> m_tourStop;
};
