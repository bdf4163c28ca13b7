// The application model: the teleprompter's object, the meeting page over the services, and what the page asks for.
#include "core/AppModel.h"
#include "core/AppSearchHost.h"

#include "platform/FileManager.h"
#include "services/CallLinks.h"

void AppModel::makePrompter()
{
    m_prompter = new Prompter({.store = store().meetingStore(), .library = &store(), .status = m_statusLine,
                               .openAddress = {}, .previewMode = m_options.previewMode}, this);
}

void AppModel::makeWorkspace()
{
    static DesktopFileManager desktopFiles; // shows the movies in the file manager, for every model of the process
    Workspace* w = m_workspace = new Workspace(this);
    w->attach({.store = store().meetingStore(), .navigation = m_navigation, .settings = m_appSettings,
               .status = m_statusLine, .account = m_googleAccount.get(), .summaries = &summaries(),
               .capture = &capture(), .calls = &calls(), .calendar = &calendar(), .clipboard = m_options.clipboard,
               .prompter = m_prompter, .previewSummary = {},
               .recording = {.speakers = m_speakers.get(), .permissions = &permissions(), .edits = m_files,
                             .files = &desktopFiles, .makePlayback = {}}});
    // The model's capture changes land after what a call's start or end sets (the detected meeting, the recovery,
    // the stopped take): the Recording tab reads again then too, before the page.
    for (auto signal : {&AppModel::transcriptRevisionChanged, &AppModel::captureChanged})
        connect(this, signal, w, &Workspace::recordingChanged);
    for (auto signal : {&AppModel::captureChanged, &AppModel::todayChanged})
        connect(this, signal, w, &Workspace::refresh);
    connect(this, &AppModel::tourChanged, w, [this] { pushTourStop(); });
    connect(this, &AppModel::servicesAttached, w, &Workspace::followSummaryQueue);
    connect(m_files, &MeetingFiles::listedMeetingsChanged, w, &Workspace::rebuildIslandBrief);
    // The island's brief card shows the brief the page keeps for the armed meeting, and opens its meeting.
    connect(m_island, &IslandState::islandChanged, w, [this, w] { w->setIslandMeeting(m_island->meeting()); });
    connect(w, &Workspace::islandBriefChanged, m_island,
            [this, w] { m_island->setBriefCache(w->islandBrief() ? &*w->islandBrief() : nullptr); });
    connect(m_island, &IslandState::briefOpenWanted, m_navigation,
            [this](Meeting* m) { m_navigation->openMeeting(m, WorkspaceTab::Overview); });
    connect(w, &Workspace::joinWanted, this, [this](Meeting* meeting) {
        if (!meeting)
            return;
        CallLinks::openToJoin(meeting->url(), calendar(), *m_googleAccount, *m_statusLine);
        m_island->arm(meeting, true);
    });
    connect(w, &Workspace::searchWanted, m_searchHost, qOverload<Meeting*>(&AppSearchHost::openSearch));
    connect(w, &Workspace::whiteboardWanted, this, [this](Meeting* meeting) { m_whiteboard->open(meeting); });
    connect(w, &Workspace::recordingWanted, this, [this](Meeting* meeting) { m_callResponder->startRecording(meeting, false, false); });
}

void AppModel::pushTourStop()
{
    const std::optional<TourStop> stop = m_tour ? m_tour->stop() : std::nullopt;
    m_workspace->setTourStop(isTouring() ? std::optional(stop ? Tour::name(*stop) : QString()) : std::nullopt);
}
