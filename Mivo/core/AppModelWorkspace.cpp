// The application model: what the meeting page reads of the application and what its actions become, and the
// changes after which it reads again.
#include "core/AppModel.h"

#include "calendarmodel/CalendarModel.h"
#include "services/ModelSetup.h"
#include "services/MeetingPreparation.h"
#include "library/MeetingStore.h"
#include "workspace/WorkspacePage.h"

#include <QDesktopServices>

namespace {
std::optional<MailAccount> mailAccount(const std::optional<GoogleAccount>& account)
{
    if (!account)
        return std::nullopt;
    return MailAccount{account->email, account->name};
}
} // namespace

void AppModel::makeWorkspace()
{
    m_workspace = new Workspace(this);
    Workspace::Inputs in;
    in.store = store().meetingStore();
    in.clipboard = &clipboard();
    in.prompter = m_prompter;
    in.currentMeeting = [this] { return currentMeeting(); };
    in.settings = [this] { return settings(); };
    in.account = [this] { return mailAccount(account()); };
    in.sectionTitle = [this] {
        const QString raw = AppSections::rawValue(section());
        return raw.left(1).toUpper() + raw.mid(1);
    };
    in.tab = [this] { return m_navigation->tab(); };
    in.setTab = [this](WorkspaceTab tab) { m_navigation->setTab(tab); };
    in.recordingMeeting = [this] { return capture().session().recordingMeeting(); };
    in.captureState = [this] { return capture().state(); };
    in.agenda = [this] {
        std::vector<CalendarMeeting> all;
        if (CalendarModel* c = calendar().calendarModel())
            for (const CalendarDay& day : c->calendarDays())
                all.insert(all.end(), day.meetings.begin(), day.meetings.end());
        return all;
    };
    in.upcoming = [this] { return calendar().upcomingMeetings(); };
    in.summarizing = [this](const QString& key) { return summaries().isSummarizing(key); };
    in.summaryWaitsForCall = [this](const QString& key) { return summaries().waitsForCall(key); };
    in.summaryError = [this](const QString& key) { return summaries().summaryError(key); };
    in.summaryProgressLabel = [this](const QString& key) { return summaries().progressLabel(key); };
    in.availability = [this] { return summaries().availability(); };
    in.summariesRequested = [this] {
        ModelSetup* setup = summaries().modelSetup();
        return setup && setup->requestedModels().count(OnDeviceModel::summaries) > 0;
    };
    in.modelWaitLine = [this]() -> std::optional<QString> {
        ModelSetup* setup = summaries().modelSetup();
        if (!setup || !setup->modelWait())
            return std::nullopt;
        return setup->modelWait()->line();
    };
    in.spoken = [this](Meeting* meeting) -> std::optional<std::pair<QString, int>> {
        return meeting ? summaries().spoken(*meeting) : std::nullopt;
    };
    in.followUpButtonTitle = [this] { return summaries().followUpButtonTitle(); };
    in.preparing = [this](const QString& key) {
        MeetingPreparation* p = summaries().preparation();
        return p && p->preparingPromptKeys().contains(key);
    };
    in.preparationError = [this](const QString& key) -> std::optional<QString> {
        MeetingPreparation* p = summaries().preparation();
        if (!p)
            return std::nullopt;
        const auto& errors = p->preparationPromptErrors();
        const auto it = errors.find(key);
        return it == errors.end() ? std::nullopt : std::optional(it->second);
    };

    in.closeMeeting = [this] {
        if (currentMeeting())
            setCurrentMeeting(nullptr);
    };
    in.openSearch = [this](Meeting* meeting) { openSearch(meeting); };
    in.join = [this](Meeting* meeting) { joinMeeting(meeting); };
    in.openFollowUpInMail = [this](Meeting* meeting) { summaries().openFollowUpInMail(meeting); };
    in.prepare = [this](Meeting* meeting) {
        if (MeetingPreparation* p = summaries().preparation())
            p->prepareForMeeting(meeting);
    };
    in.copyPreparationPrompt = [this](Meeting* meeting) {
        if (MeetingPreparation* p = summaries().preparation())
            p->copyPreparationPrompt(meeting);
    };
    in.addTalkingPoints = [this](Meeting* meeting) {
        if (MeetingPreparation* p = summaries().preparation())
            p->addTalkingPointsFromClipboard(meeting);
    };
    in.summarize = [this](Meeting* meeting) { summaries().summarize(meeting, true, false); };
    in.openWhiteboard = [this](Meeting* meeting) { openWhiteboard(meeting); };
    in.openWorkspace = [this](Meeting* meeting, WorkspaceTab tab) { openWorkspace(meeting, tab); };
    in.deleteEvent = [this](const CalendarMeeting& event) { return calendar().deleteScheduledMeeting(event); };
    in.setStatus = [this](const QString& text, Workspace::StatusKind kind) {
        setStatus(kind == Workspace::StatusKind::error ? StatusMessage::error(text)
                  : kind == Workspace::StatusKind::ok ? StatusMessage::ok(text)
                                                      : StatusMessage::neutral(text));
    };
    in.refreshAvailability = [this] { summaries().refreshAvailability([] {}); };
    in.downloadSummariesModel = [this] {
        if (ModelSetup* setup = summaries().modelSetup())
            setup->download(OnDeviceModel::summaries);
    };
    in.recording = recordingTabInputs();
    m_workspace->attach(std::move(in));
    followRecordingTab();

    // The changes after which the page reads again.
    Workspace* w = m_workspace;
    for (auto signal : {&Navigation::currentMeetingChanged, &Navigation::sectionChanged, &Navigation::tabChanged})
        connect(m_navigation, signal, w, &Workspace::refresh);
    for (auto signal : {&AppModel::captureChanged, &AppModel::settingsChanged, &AppModel::accountChanged, &AppModel::todayChanged})
        connect(this, signal, w, &Workspace::refresh);
    connect(&capture().session(), &CaptureSession::recordingMeetingChanged, w, &Workspace::refresh);
    if (MeetingStore* s = store().meetingStore()) {
        connect(s, &MeetingStore::meetingChanged, w, &Workspace::libraryChanged);
        connect(s, &MeetingStore::resourceChanged, w, &Workspace::libraryChanged);
        connect(s, &MeetingStore::personChanged, w, &Workspace::libraryChanged);
        connect(s, &MeetingStore::meetingsChanged, w, [w] {
            w->libraryChanged();
            w->rebuildIslandBrief();
        });
    }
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
        openWorkspace(previous, WorkspaceTab::Overview);
    });
    connect(this, &AppModel::servicesAttached, w, [this, w] {
        SummaryServicing* q = &summaries();
        connect(q, &SummaryServicing::summariesChanged, w, &Workspace::refresh);
        connect(q, &SummaryServicing::mailHandlerChanged, w, &Workspace::refresh);
        connect(q, &SummaryServicing::summaryStored, w, [w] {
            w->refresh();
            w->rebuildIslandBrief();
        });
        connect(q, &SummaryServicing::availabilityChanged, w, &Workspace::refresh);
        if (MeetingPreparation* p = q->preparation())
            connect(p, &MeetingPreparation::preparationChanged, w, &Workspace::refresh);
        if (ModelSetup* setup = summaries().modelSetup())
            connect(setup, &ModelSetup::modelsChanged, w, &Workspace::refresh);
        auto followCalendar = [this, w] {
            if (CalendarModel* c = calendar().calendarModel())
                connect(c, &CalendarModel::calendarChanged, w, &Workspace::refresh, Qt::UniqueConnection);
            w->refresh();
        };
        connect(&calendar(), &CalendarServicing::calendarModelChanged, w, followCalendar);
        followCalendar();
    });
    // Over, the removal menu and the day labels move with time: read again at every minute.
    m_workspaceTick = TimeSource::shared().repeat(60'000, [w] { w->refresh(); });
}

void AppModel::joinMeeting(Meeting* meeting)
{
    if (!meeting)
        return;
    const QUrl link(meeting->url(), QUrl::StrictMode);
    if (!meeting->url().isEmpty() && link.isValid()) {
        if (CalendarModel* c = calendar().calendarModel()) {
            c->backgroundTab().cancel();
            const std::optional<GoogleAccount> signedIn = account();
            c->open(link.toString(QUrl::FullyEncoded), signedIn ? std::optional(signedIn->email) : std::nullopt, std::nullopt);
        } else {
            const QString scheme = link.scheme().toLower();
            if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || !QDesktopServices::openUrl(link))
                setStatus(StatusMessage::error(QStringLiteral("Could not open the meeting link.")));
        }
    }
    m_island->arm(meeting, true);
}
