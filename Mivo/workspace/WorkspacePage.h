#pragma once
// The page of one open meeting, as its views show it: the header (back button, search, join, recap, the meeting
// options), the title and details row, the tabs with their badges and the view each tab shows, the Overview tab
// (preparation rows, the preparation card, the "Last time" card, notes and summary), and the Summary tab in its
// six states with the follow-up card. Every value is worked out from the workspace's inputs; the page keeps only
// what is costly to read again (the brief, the event, the summary, the follow-up mail), rebuilt on each refresh.
//
// Texts from outside (titles, names, notes, invite lines, summary texts) are handed on as plain strings; the
// views show them as plain text.
//
// Thread rule: main thread only.
#include "calendar/CalendarMeeting.h"
#include "summaries/FollowUp.h"
#include "workspace/MeetingBrief.h"
#include "workspace/SummaryModelRowModel.h"
#include "workspace/TranscriptWait.h"
#include "workspace/Workspace.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class WorkspacePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the workspace")
    Q_MOC_INCLUDE("prompter/Prompter.h")
    Q_PROPERTY(QString meetingKey READ meetingKey CONSTANT)
    // What the Teleprompter and Notes tabs edit the meeting's script and notes through; null without one.
    Q_PROPERTY(Prompter* prompter READ prompter CONSTANT)
    // Header
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isSample READ isSample NOTIFY changed)
    Q_PROPERTY(QString whenLine READ whenLine NOTIFY changed)
    Q_PROPERTY(QString lengthLine READ lengthLine NOTIFY changed)
    Q_PROPERTY(QString platform READ platform NOTIFY changed)
    Q_PROPERTY(QVariantList faces READ faces NOTIFY changed)
    Q_PROPERTY(QString peopleNames READ peopleNames NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(bool isOver READ isOver NOTIFY changed)
    // "Join" or "Open notch": the tooltip, and the label of the secondary join button once the meeting is over.
    Q_PROPERTY(QString joinTitle READ joinTitle NOTIFY changed)
    // "Join meeting" or "Open notch": the label of the primary join button.
    Q_PROPERTY(QString joinLabel READ joinLabel NOTIFY changed)
    Q_PROPERTY(bool canSendRecap READ canSendRecap NOTIFY changed)
    Q_PROPERTY(bool hasOptionsMenu READ hasOptionsMenu NOTIFY changed)
    // The removal wording of the meeting's event ("Remove meeting" and no message when it cannot be found).
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY changed)
    // Tabs: {value (a WorkspaceTab), title, badge (TabBadge), count}, in display order; the selected one.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(WorkspaceTabs::Tab tab READ tab NOTIFY changed)
    Q_PROPERTY(bool touring READ touring NOTIFY changed)

    // Overview
    Q_PROPERTY(bool hasPrompts READ hasPrompts NOTIFY changed)
    Q_PROPERTY(QString promptsDetail READ promptsDetail NOTIFY changed)
    Q_PROPERTY(bool hasOwnFiles READ hasOwnFiles NOTIFY changed)
    Q_PROPERTY(QString filesDetail READ filesDetail NOTIFY changed)
    Q_PROPERTY(bool hasDrawings READ hasDrawings NOTIFY changed)
    Q_PROPERTY(QString whiteboardDetail READ whiteboardDetail NOTIFY changed)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    // The Overview's summary section: a stored summary that is not empty.
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QString summaryOverview READ summaryOverview NOTIFY changed)
    // Preparation card: "preparing", "ready", "failed" or "notStarted".
    Q_PROPERTY(QString prepState READ prepState NOTIFY changed)
    Q_PROPERTY(QString prepTitle READ prepTitle NOTIFY changed)
    Q_PROPERTY(QString prepContext READ prepContext NOTIFY changed)
    Q_PROPERTY(QString prepPrompt READ prepPrompt NOTIFY changed)
    Q_PROPERTY(QString prepError READ prepError NOTIFY changed)
    Q_PROPERTY(QString prepBusyTitle READ prepBusyTitle NOTIFY changed)
    Q_PROPERTY(bool modelDownloading READ modelDownloading NOTIFY changed)
    Q_PROPERTY(double modelFraction READ modelFraction NOTIFY changed)
    Q_PROPERTY(QString prepDownloadLine READ prepDownloadLine NOTIFY changed)
    // History card (the brief, shown only when it is not empty)
    Q_PROPERTY(bool hasBrief READ hasBrief NOTIFY changed)
    Q_PROPERTY(QString briefLine READ briefLine NOTIFY changed)
    Q_PROPERTY(QStringList briefWanted READ briefWanted NOTIFY changed)
    Q_PROPERTY(QStringList briefPromised READ briefPromised NOTIFY changed)
    Q_PROPERTY(QString briefFallback READ briefFallback NOTIFY changed)
    // {id, task, owner}
    Q_PROPERTY(QVariantList briefPending READ briefPending NOTIFY changed)
    Q_PROPERTY(QStringList briefToday READ briefToday NOTIFY changed)

    // Summary tab: "summarising", "summary", "inCall", "tooShort", "waiting" or "none".
    Q_PROPERTY(QString summaryState READ summaryState NOTIFY changed)
    Q_PROPERTY(QString skeletonLabel READ skeletonLabel NOTIFY changed)
    // {task, owner}: the owner as shown (empty: no capsule).
    Q_PROPERTY(QVariantList actionItems READ actionItems NOTIFY changed)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY changed)
    Q_PROPERTY(bool canSummariseAgain READ canSummariseAgain NOTIFY changed)
    Q_PROPERTY(QString tooShortLine READ tooShortLine CONSTANT)
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY changed)
    Q_PROPERTY(QString summaryError READ summaryError NOTIFY changed)
    // The waiting state's action: "downloading", "ready", "waiting" or "modelRow".
    Q_PROPERTY(QString summaryAction READ summaryAction NOTIFY changed)
    Q_PROPERTY(QString summaryDownloadLine READ summaryDownloadLine NOTIFY changed)
    Q_PROPERTY(QString summaryWaitLine READ summaryWaitLine NOTIFY changed)
    Q_PROPERTY(QString summariseTitle READ summariseTitle NOTIFY changed)
    // The summary model's row, from which the waiting state starts the model's download.
    Q_PROPERTY(SummaryModelRowModel* summaryModelRow READ summaryModelRow CONSTANT)
    Q_PROPERTY(QString summaryScrollTarget READ summaryScrollTarget NOTIFY changed)
    // A take recorded without a speech model: its transcript waits for Whisper (empty title: it does not wait).
    // The Recording and Summary tabs both say so, with the download as the action when there is one.
    Q_PROPERTY(QString transcriptWaitTitle READ transcriptWaitTitle NOTIFY changed)
    Q_PROPERTY(QString transcriptWaitDetail READ transcriptWaitDetail NOTIFY changed)
    Q_PROPERTY(QString transcriptWaitAction READ transcriptWaitAction NOTIFY changed)
    // The Summary tab's line without a transcript: why there is none yet when the take waits.
    Q_PROPERTY(QString summaryNoneDetail READ summaryNoneDetail NOTIFY changed)
    // Follow-up card
    Q_PROPERTY(bool hasFollowUp READ hasFollowUp NOTIFY changed)
    Q_PROPERTY(QString followUpSubject READ followUpSubject NOTIFY changed)
    Q_PROPERTY(QString followUpBody READ followUpBody NOTIFY changed)
    Q_PROPERTY(QVariantList recipientFaces READ recipientFaces NOTIFY changed)
    Q_PROPERTY(QString recipientLine READ recipientLine NOTIFY changed)
    Q_PROPERTY(QString followUpButtonTitle READ followUpButtonTitle NOTIFY changed)

public:
    WorkspacePage(Workspace& workspace, Meeting* meeting);

    // The tabs in display order with their titles, and the view each shows: a tab whose view is not in this
    // build shows its title and what is missing (and the log says so once).
    struct TabView {
        WorkspaceTab tab;
        const char* title;
        // The view's address; empty while the tab's view is not in this build. A tab view declares the
        // properties `page` (this object), `appModel` (the application model) and `paneWidth`.
        const char* view;
        const char* missing;
    };
    static const std::vector<TabView>& tabViews();
    Q_INVOKABLE [[nodiscard]] QString viewOf(WorkspaceTabs::Tab tab) const;
    Q_INVOKABLE [[nodiscard]] QString missingOf(WorkspaceTabs::Tab tab) const;
    Q_INVOKABLE [[nodiscard]] QString titleOf(WorkspaceTabs::Tab tab) const;
    // The placeholder of a tab without its view was shown: logged once per tab and run.
    Q_INVOKABLE void placeholderShown(WorkspaceTabs::Tab tab) const;

    [[nodiscard]] Meeting* meeting() const { return m_meeting; }
    [[nodiscard]] Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] QString meetingKey() const { return m_key; }
    [[nodiscard]] Prompter* prompter() const { return m_workspace.inputs().prompter; }
    // Reads the inputs again; `changed` when anything shown differs.
    void recompute();
    // The library is going: the page no longer reads its meeting.
    void forgetMeeting();

    // Header
    [[nodiscard]] QString backTitle() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isSample() const;
    [[nodiscard]] QString whenLine() const;
    [[nodiscard]] QString lengthLine() const;
    [[nodiscard]] QString platform() const;
    [[nodiscard]] QVariantList faces() const;
    [[nodiscard]] QString peopleNames() const;
    [[nodiscard]] bool hasLink() const;
    [[nodiscard]] bool isOver() const;
    [[nodiscard]] QString joinTitle() const;
    [[nodiscard]] QString joinLabel() const;
    [[nodiscard]] bool canSendRecap() const { return m_followUp.has_value() && isOver(); }
    [[nodiscard]] bool hasOptionsMenu() const;
    [[nodiscard]] bool hasEvent() const { return m_event.has_value(); }
    [[nodiscard]] QString removalTitle() const;
    [[nodiscard]] QString removalMessage() const;
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] WorkspaceTab tab() const;
    [[nodiscard]] bool touring() const;
    // The meeting's event in the agenda (by its event id, else the event whose stored meeting is this one).
    [[nodiscard]] const std::optional<CalendarMeeting>& scheduledEvent() const { return m_event; }

    // Overview
    [[nodiscard]] bool hasPrompts() const;
    [[nodiscard]] QString promptsDetail() const;
    [[nodiscard]] int ownFiles() const;
    [[nodiscard]] int drawings() const;
    [[nodiscard]] bool hasOwnFiles() const { return ownFiles() > 0; }
    [[nodiscard]] QString filesDetail() const;
    [[nodiscard]] bool hasDrawings() const { return drawings() > 0; }
    [[nodiscard]] QString whiteboardDetail() const;
    [[nodiscard]] bool hasNotes() const;
    [[nodiscard]] QString notes() const;
    [[nodiscard]] bool hasSummary() const { return m_summary && !m_summary->isEmpty(); }
    [[nodiscard]] QString summaryOverview() const;
    [[nodiscard]] QString prepState() const;
    [[nodiscard]] QString prepTitle() const;
    [[nodiscard]] QString prepContext() const;
    [[nodiscard]] QString prepPrompt() const;
    [[nodiscard]] QString prepError() const;
    [[nodiscard]] QString prepBusyTitle() const;
    [[nodiscard]] bool modelDownloading() const;
    [[nodiscard]] double modelFraction() const;
    [[nodiscard]] QString prepDownloadLine() const;
    [[nodiscard]] bool hasBrief() const { return m_brief && !m_brief->isEmpty(); }
    [[nodiscard]] const std::optional<MeetingBrief>& brief() const { return m_brief; }
    [[nodiscard]] QString briefLine() const;
    [[nodiscard]] QStringList briefWanted() const;
    [[nodiscard]] QStringList briefPromised() const;
    [[nodiscard]] QString briefFallback() const;
    [[nodiscard]] QVariantList briefPending() const;
    [[nodiscard]] QStringList briefToday() const;

    // Summary tab
    [[nodiscard]] QString summaryState() const;
    [[nodiscard]] QString skeletonLabel() const;
    [[nodiscard]] QVariantList actionItems() const;
    [[nodiscard]] QStringList keyPoints() const;
    [[nodiscard]] bool canSummariseAgain() const;
    [[nodiscard]] static QString tooShortLine();
    [[nodiscard]] QString spokenText() const;
    [[nodiscard]] QString summaryError() const;
    [[nodiscard]] QString summaryAction() const;
    [[nodiscard]] QString summaryDownloadLine() const;
    [[nodiscard]] QString summaryWaitLine() const;
    [[nodiscard]] QString summariseTitle() const;
    [[nodiscard]] SummaryModelRowModel* summaryModelRow() const { return m_summaryModelRow; }
    [[nodiscard]] QString summaryScrollTarget() const;
    [[nodiscard]] std::optional<TranscriptWait> waitingTranscript() const;
    [[nodiscard]] QString transcriptWaitTitle() const;
    [[nodiscard]] QString transcriptWaitDetail() const;
    [[nodiscard]] QString transcriptWaitAction() const;
    [[nodiscard]] QString summaryNoneDetail() const;
    [[nodiscard]] bool hasFollowUp() const { return m_followUp.has_value(); }
    [[nodiscard]] QString followUpSubject() const;
    [[nodiscard]] QString followUpBody() const;
    [[nodiscard]] QVariantList recipientFaces() const;
    [[nodiscard]] QString recipientLine() const;
    [[nodiscard]] QString followUpButtonTitle() const;
    // "Subject: <subject>", an empty line, the body; none without a mail.
    [[nodiscard]] std::optional<QString> recapText() const;
    // The 40-word line below which no summary is written.
    static constexpr int summaryWordThreshold = 40;

    // Actions of the views.
    Q_INVOKABLE void back();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void join();
    Q_INVOKABLE void sendRecap();
    Q_INVOKABLE void selectTab(WorkspaceTabs::Tab tab);
    Q_INVOKABLE void openWhiteboard();
    Q_INVOKABLE void prepare();
    Q_INVOKABLE void copyPrompt();
    Q_INVOKABLE void addAnswer();
    Q_INVOKABLE void openPreviousMeeting();
    // Marks a pending task of the brief as done (by its id); false when it is not pending or could not be saved.
    Q_INVOKABLE bool resolvePending(const QString& id);
    Q_INVOKABLE void summarise();
    Q_INVOKABLE void copyRecap();
    Q_INVOKABLE void removeEvent();
    Q_INVOKABLE void refreshAvailability();
    // The transcript wait's action: Whisper's download (again after a failure).
    Q_INVOKABLE void downloadSpeechModel();

signals:
    void changed();

private:
    [[nodiscard]] std::optional<CalendarMeeting> findEvent() const;
    [[nodiscard]] bool inCall() const;
    [[nodiscard]] std::optional<std::pair<QString, int>> spoken() const;
    [[nodiscard]] SummaryAvailability availability() const;
    [[nodiscard]] bool live() const { return m_meeting && !m_meeting->isDeleted(); }
    // A fingerprint of everything shown, compared after each recompute.
    [[nodiscard]] QVariantList shown() const;

    Workspace& m_workspace;
    Meeting* m_meeting;
    QString m_key;
    SummaryModelRowModel* m_summaryModelRow;
    std::optional<CalendarMeeting> m_event;
    std::optional<MeetingBrief> m_brief;
    std::optional<MeetingSummary> m_summary;
    std::optional<FollowUp::Mail> m_followUp;
    std::optional<std::pair<QString, int>> m_spoken;
    QVariantList m_shown;
};
