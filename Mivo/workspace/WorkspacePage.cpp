// The meeting page: its header, details row, tabs and the meeting options (the Overview and Summary tabs are in
// WorkspaceOverview.cpp and WorkspaceSummary.cpp).
#include "workspace/WorkspacePage.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "services/CalendarServicing.h"
#include "services/CaptureServicing.h"
#include "services/SummaryServicing.h"
#include "preferences/DisplayLabels.h"
#include "ui/ViewKinds.h"

#include <QVariantMap>
#include <set>

// Works out what one meeting's page shows in its header, details row and tabs, and carries out the
// header's actions. recompute() reads the workspace's inputs, rebuilds the cached event, brief,
// summary, mail and spoken words, and emits changed() only when a fingerprint of the shown values
// differs from the last one. The header getters that read the meeting go through live() first, so
// a null or deleted meeting gives empty values. The selected tab and the open meeting belong to
// Navigation: the actions change them there, and the page reads the tab back from it.
const std::vector<WorkspacePage::TabView>& WorkspacePage::tabViews()
{
    // One line per tab: a tab's view is dropped in by naming its address here.
    static const std::vector<TabView> views = {
        {WorkspaceTab::Overview, "Overview", "qrc:/qt/qml/Mivo/Workspace/OverviewTab.qml", ""},
        {WorkspaceTab::Teleprompter, "Teleprompter", "qrc:/qt/qml/Mivo/Workspace/WorkspaceTeleprompter.qml", ""},
        {WorkspaceTab::Files, "Files", "qrc:/qt/qml/Mivo/Files/FilesTab.qml", ""},
        {WorkspaceTab::Recording, "Recording", "qrc:/qt/qml/Mivo/Workspace/RecordingTabView.qml", ""},
        {WorkspaceTab::Summary, "Summary", "qrc:/qt/qml/Mivo/Workspace/SummaryTab.qml", ""},
        {WorkspaceTab::Notes, "Notes", "qrc:/qt/qml/Mivo/Workspace/WorkspaceNotes.qml", ""},
    };
    return views;
}

namespace {
// Gives a pointer into the static table, which stays valid for the whole run, or null for a tab
// without a row. selectTab() relies on the null to reject unknown tabs.
const WorkspacePage::TabView* tabView(WorkspaceTab tab)
{
    for (const WorkspacePage::TabView& view : WorkspacePage::tabViews())
        if (view.tab == tab)
            return &view;
    return nullptr;
}
} // namespace

QString WorkspacePage::viewOf(WorkspaceTab tab) const
{
    const TabView* view = tabView(tab);
    return view ? QString::fromUtf8(view->view) : QString();
}

// An unlisted tab and a row with an empty text give the same empty string, so a caller cannot tell
// them apart by this value.
QString WorkspacePage::missingOf(WorkspaceTab tab) const
{
    const TabView* view = tabView(tab);
    return view ? QString::fromUtf8(view->missing) : QString();
}

QString WorkspacePage::titleOf(WorkspaceTab tab) const
{
    const TabView* view = tabView(tab);
    return view ? QString::fromUtf8(view->title) : QString();
}

void WorkspacePage::placeholderShown(WorkspaceTab tab) const
{
    // One set for the whole process, shared by all pages: opening another meeting does not log the
    // same tab again.
    static std::set<WorkspaceTab> logged;
    if (logged.contains(tab))
        return;
    logged.insert(tab);
    qCInfo(lcWorkspace).noquote() << QStringLiteral("the %1 tab has no view in this build — it shows its title and what is missing")
                                         .arg(titleOf(tab));
}

// The key is copied out of the meeting, so lookups by key go on working after forgetMeeting() has
// cleared the pointer. The model row has the page as its QObject parent and is deleted with it.
WorkspacePage::WorkspacePage(Workspace& workspace, Meeting* meeting)
    : m_workspace(workspace), m_meeting(meeting), m_key(meeting ? meeting->key() : QString()),
      m_summaryModelRow(new SummaryModelRowModel(this))
{
    // Fills the caches before a view can read them. Nothing can be connected to the page yet, so
    // the changed() of this first run reaches no view.
    recompute();
}

void WorkspacePage::recompute()
{
    const Workspace::Inputs& in = m_workspace.inputs();
    m_summaryModelRow->setSummaries(in.summaries);
    m_event = findEvent();
    m_brief = m_workspace.brief(m_meeting);
    // Cleared before the live() test, so a meeting deleted since the last run leaves no old
    // summary, mail or spoken words behind.
    m_summary.reset();
    m_followUp.reset();
    m_spoken.reset();
    if (live()) {
        // A preview summary wins over the stored JSON, which is then not decoded at all.
        if (in.previewSummary)
            m_summary = in.previewSummary;
        else if (m_meeting->summaryJSON())
            m_summary = MeetingSummary::decode(m_meeting->summaryJSON()->toUtf8());
        // The mail needs a summary with content. The spoken words are read only in the other case,
        // and only with a transcript, so the two are never set together. A stored but empty
        // summary counts as none here and still leads to the spoken words.
        if (m_summary && !m_summary->isEmpty())
            m_followUp = FollowUp::mail(*m_meeting, m_summary, m_workspace.account());
        else if (m_meeting->transcriptFilename() && in.summaries)
            m_spoken = in.summaries->spoken(*m_meeting);
    }
    // Taken only after all the caches are rebuilt, because many of the getters in the fingerprint
    // read them.
    QVariantList now = shown();
    if (now == m_shown)
        return;
    // Stored before the signal: a slot that calls recompute() again then compares with the new
    // values and stops, instead of signalling in a circle.
    m_shown = std::move(now);
    emit changed();
}

// Drops the pointer together with what was built from it; the mail, for one, holds plain Person
// pointers. live() is false from here on. The key and the last fingerprint stay, and changed() is
// not emitted.
void WorkspacePage::forgetMeeting()
{
    m_meeting = nullptr;
    m_event.reset();
    m_brief.reset();
    m_summary.reset();
    m_followUp.reset();
    m_spoken.reset();
}

QVariantList WorkspacePage::shown() const
{
    // A new property that notifies through changed() needs its value here, or the views miss a
    // change in it alone. Values that follow from a listed one can stay out: joinTitle() and
    // joinLabel() depend only on hasLink(). isOver() and hasOptionsMenu() depend on the clock, so
    // the passing of time is signalled only at the next recompute().
    return {backTitle(),       title(),           isSample(),        whenLine(),         lengthLine(),
            platform(),        faces(),           peopleNames(),     hasLink(),          isOver(),
            canSendRecap(),    hasOptionsMenu(),  removalTitle(),    removalMessage(),   tabs(),
            int(tab()),        touring(),         promptsDetail(),   filesDetail(),      whiteboardDetail(),
            hasPrompts(),      hasOwnFiles(),     hasDrawings(),     notes(),            hasSummary(),
            summaryOverview(), prepState(),       prepTitle(),       prepContext(),      prepPrompt(),
            prepError(),       prepBusyTitle(),   modelFraction(),   modelDownloading(), hasBrief(),
            briefLine(),       briefWanted(),     briefPromised(),   briefFallback(),    briefPending(),
            briefToday(),      summaryState(),    skeletonLabel(),   actionItems(),      keyPoints(),
            canSummariseAgain(), spokenText(),    summaryError(),    summaryAction(),    summaryDownloadLine(),
            summaryWaitLine(), summariseTitle(),  summaryScrollTarget(), hasFollowUp(),  followUpSubject(),
            followUpBody(),    recipientFaces(),  recipientLine(),   followUpButtonTitle(),
            transcriptWaitTitle(), transcriptWaitDetail(), transcriptWaitAction(), summaryNoneDetail()};
}

// --- Header ------------------------------------------------------------------------------------------------------

QString WorkspacePage::backTitle() const
{
    const Navigation* navigation = m_workspace.inputs().navigation;
    if (!navigation)
        return QStringLiteral("Home");
    const QString raw = AppSections::rawValue(navigation->section());
    // Raises only the first letter and keeps the rest, so "abc" becomes "Abc"; an empty value
    // stays empty.
    return raw.left(1).toUpper() + raw.mid(1);
}

QString WorkspacePage::title() const { return live() ? m_meeting->title() : QString(); }
bool WorkspacePage::isSample() const { return live() && m_meeting->isSample(); }

QString WorkspacePage::whenLine() const
{
    if (!live())
        return {};
    const QString time = m_meeting->timeLabel();
    // Without a time label the day stands alone, so no separator is left hanging at the end.
    return time.isEmpty() ? m_meeting->dayLabel() : m_meeting->dayLabel() + Labels::separator + time;
}

QString WorkspacePage::lengthLine() const
{
    // Both ends are needed. From 09:00 to 09:45, for example, 2700 seconds go to the label.
    if (!live() || !m_meeting->startDate() || !m_meeting->endDate())
        return {};
    return Labels::duration(double(m_meeting->startDate()->secsTo(*m_meeting->endDate())));
}

QString WorkspacePage::platform() const { return live() ? m_meeting->platform() : QString(); }

QVariantList WorkspacePage::faces() const
{
    QVariantList out;
    if (!live())
        return out;
    for (const Person* person : m_meeting->people())
        out << QVariantMap{{QStringLiteral("email"), person->email()}, {QStringLiteral("name"), person->displayName()}};
    return out;
}

QString WorkspacePage::peopleNames() const
{
    QStringList names;
    if (live())
        for (const Person* person : m_meeting->people())
            names << person->displayName();
    return names.join(QStringLiteral(", "));
}

bool WorkspacePage::hasLink() const { return live() && !m_meeting->url().isEmpty(); }

bool WorkspacePage::isOver() const
{
    if (!live())
        return false;
    const QDateTime now = TimeSource::shared().now();
    // The meeting counts as over only more than an hour after its end: one that ends at 10:00 is
    // not over at 11:00 sharp, but is right after.
    if (m_meeting->endDate())
        return now > m_meeting->endDate()->addSecs(3600);
    // Without an end the creation time stands in, with a limit of three hours (10800 seconds).
    return m_meeting->createdAt().secsTo(now) > 10800;
}

QString WorkspacePage::joinTitle() const { return hasLink() ? QStringLiteral("Join") : QStringLiteral("Open notch"); }
QString WorkspacePage::joinLabel() const { return hasLink() ? QStringLiteral("Join meeting") : QStringLiteral("Open notch"); }

std::optional<CalendarMeeting> WorkspacePage::findEvent() const
{
    const auto& in = m_workspace.inputs();
    if (!live() || !in.calendar)
        return std::nullopt;
    const std::vector<CalendarMeeting> agenda = in.calendar->agenda();
    // The stored event id is tried first. An id that is no longer in the agenda does not end the
    // search; it goes on to the store below.
    if (const auto& id = m_meeting->calendarEventID())
        for (const CalendarMeeting& event : agenda)
            if (event.id == *id)
                return event;
    // Asks the store which meeting each event belongs to and compares pointers, so it must be the
    // same record and not just an equal one. The first match wins.
    if (in.store)
        for (const CalendarMeeting& event : agenda)
            if (in.store->existingWorkspace(event) == m_meeting)
                return event;
    return std::nullopt;
}

// Only for an event that has not started: at the exact start time the menu is already gone. The
// removal texts do not have this limit.
bool WorkspacePage::hasOptionsMenu() const { return m_event && m_event->start > TimeSource::shared().now(); }

QString WorkspacePage::removalTitle() const
{
    return m_event ? RemovalWording::of(*m_event).title : QStringLiteral("Remove meeting");
}

QString WorkspacePage::removalMessage() const { return m_event ? RemovalWording::of(*m_event).message : QString(); }

QVariantList WorkspacePage::tabs() const
{
    SummaryServicing* summaries = m_workspace.inputs().summaries;
    QVariantList out;
    for (const TabView& view : tabViews()) {
        int badge = TabBadge::None;
        int count = 0;
        if (view.tab == WorkspaceTab::Files) {
            count = ownFiles();
            badge = count > 0 ? TabBadge::Count : TabBadge::None;
        } else if (view.tab == WorkspaceTab::Recording) {
            badge = inCall() ? TabBadge::Live : TabBadge::None;
        } else if (view.tab == WorkspaceTab::Summary) {
            // Asked by key, so it needs no live meeting.
            badge = summaries && summaries->isSummarizing(m_key) ? TabBadge::Busy : TabBadge::None;
        }
        // The tab goes out as its number. The count is filled for Files only: three files give the
        // Count badge with 3, no files give None with 0.
        out << QVariantMap{{QStringLiteral("value"), static_cast<int>(view.tab)},
                           {QStringLiteral("title"), QString::fromUtf8(view.title)},
                           {QStringLiteral("badge"), badge},
                           {QStringLiteral("count"), count}};
    }
    return out;
}

WorkspaceTab WorkspacePage::tab() const
{
    const Navigation* navigation = m_workspace.inputs().navigation;
    return navigation ? navigation->tab() : WorkspaceTab::Overview;
}

bool WorkspacePage::touring() const { return m_workspace.tourStop().has_value(); }

bool WorkspacePage::inCall() const
{
    CaptureServicing* capture = m_workspace.inputs().capture;
    // A recording meeting implies a capture service, so the state() call below is reached only
    // with a valid pointer.
    Meeting* recording = capture ? capture->session().recordingMeeting() : nullptr;
    // Compared by key: a take of this meeting recorded under another record is this meeting's recording too
    // only when it carries this key.
    return recording && recording->key() == m_key && capture->state().isBusy();
}

// --- Header actions --------------------------------------------------------------------------------------------

void WorkspacePage::back()
{
    Navigation* navigation = m_workspace.inputs().navigation;
    // The page does not close itself; it clears Navigation's current meeting, and does nothing
    // when there is none.
    if (navigation && navigation->currentMeeting())
        navigation->setCurrentMeeting(nullptr);
}

void WorkspacePage::openSearch()
{
    if (live())
        emit m_workspace.searchWanted(m_meeting);
}

void WorkspacePage::copyLink()
{
    // hasLink() includes live(), so the meeting can be read below without another test.
    if (!hasLink())
        return;
    Clipboard* clipboard = m_workspace.inputs().clipboard;
    if (!clipboard || !clipboard->setText(m_meeting->url())) {
        m_workspace.setStatus(QStringLiteral("Couldn't copy the link — the clipboard is not available."), Workspace::StatusKind::error);
        return;
    }
    m_workspace.setStatus(QStringLiteral("Link copied"), Workspace::StatusKind::ok);
}

void WorkspacePage::join()
{
    // Sent with or without a link; joinTitle() names the button for both cases.
    if (live())
        emit m_workspace.joinWanted(m_meeting);
}

void WorkspacePage::sendRecap()
{
    // The cached mail only decides whether there is something to send. The service gets the
    // meeting, not this mail.
    if (live() && m_followUp && m_workspace.inputs().summaries)
        m_workspace.inputs().summaries->openFollowUpInMail(m_meeting);
}

void WorkspacePage::selectTab(WorkspaceTab tab)
{
    Navigation* navigation = m_workspace.inputs().navigation;
    // Ignores a tab without a row in the table and a second choice of the selected tab, so
    // Navigation is set only for a real change.
    if (!tabView(tab) || !navigation || navigation->tab() == tab)
        return;
    navigation->setTab(tab);
}

void WorkspacePage::removeEvent()
{
    if (!m_event)
        return;
    CalendarServicing* calendar = m_workspace.inputs().calendar;
    // A missing service and a refused removal end in the same message. After a success nothing is
    // cleared here: m_event keeps the event until the next recompute().
    if (!calendar || !calendar->deleteScheduledMeeting(*m_event)) {
        qCInfo(lcCalendar).noquote() << QStringLiteral("remove failed — this build's calendar service cannot remove events");
        m_workspace.setStatus(QStringLiteral("Removing calendar events is not available in this build."), Workspace::StatusKind::error);
    }
}
