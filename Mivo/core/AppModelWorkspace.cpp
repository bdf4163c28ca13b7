// The application model: the meeting page made over the model's services, the few callbacks it has from above,
// the island's brief, and joining a meeting.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"

#include <QDesktopServices>

void AppModel::makeWorkspace()
{
    m_workspace = new Workspace(this);
    Workspace::Inputs in;
    in.store = store().meetingStore();
    in.navigation = m_navigation;
    in.settings = &appSettings();
    in.status = m_statusLine;
    in.account = &googleAccount();
    in.summaries = &summaries();
    in.capture = &capture();
    in.calls = &calls();
    in.calendar = &calendar();
    in.clipboard = m_options.clipboard;
    in.prompter = m_prompter;
    in.openWorkspace = [this](Meeting* meeting, WorkspaceTab tab) { navigation().openMeeting(meeting, tab); };
    in.join = [this](Meeting* meeting) { joinMeeting(meeting); };
    in.openSearch = [this](Meeting* meeting) { openSearch(meeting); };
    in.openWhiteboard = [this](Meeting* meeting) { m_whiteboard->open(meeting); };
    in.tourStop = [this]() -> std::optional<QString> {
        if (!isTouring())
            return std::nullopt;
        const std::optional<TourStop> stop = m_tour ? m_tour->stop() : std::nullopt;
        return stop ? Tour::name(*stop) : QString();
    };
    in.recording = recordingTabInputs();
    m_workspace->attach(std::move(in));
    followRecordingTab();

    Workspace* w = m_workspace;
    for (auto signal : {&AppModel::captureChanged, &AppModel::todayChanged, &AppModel::tourChanged})
        connect(this, signal, w, &Workspace::refresh);
    connect(this, &AppModel::servicesAttached, w, &Workspace::followSummaryQueue);
    connect(m_island, &IslandState::islandChanged, w, [this, w] {
        if (m_island->meeting() != m_workspaceIslandMeeting) {
            m_workspaceIslandMeeting = m_island->meeting();
            w->setIslandMeeting(m_workspaceIslandMeeting);
        }
    });
    // The island's brief card shows the brief the workspace keeps for the armed meeting, and opens its meeting.
    connect(w, &Workspace::islandBriefChanged, m_island, [this, w] {
        m_island->setBriefCache(w->islandBrief() ? &*w->islandBrief() : nullptr);
    });
    connect(m_island, &IslandState::briefOpenWanted, this, [this](Meeting* previous) {
        navigation().openMeeting(previous, WorkspaceTab::Overview);
    });
}

void AppModel::joinMeeting(Meeting* meeting)
{
    if (!meeting)
        return;
    const QUrl link(meeting->url(), QUrl::StrictMode);
    if (!meeting->url().isEmpty() && link.isValid()) {
        if (CalendarModel* c = calendar().calendarModel()) {
            c->backgroundTab().cancel();
            const std::optional<GoogleAccount> signedIn = m_googleAccount->account();
            c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
        } else {
            const QString scheme = link.scheme().toLower();
            if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || !QDesktopServices::openUrl(link))
                setStatus(StatusMessage::error(QStringLiteral("Could not open the meeting link.")));
        }
    }
    m_island->arm(meeting, true);
}
