#include "devtools/WorkspacePreviews.h"

#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/SampleContent.h"
#include "island/IslandState.h"
#include "library/MeetingStore.h"
#include "speakers/VoiceRecords.h"
#include "preferences/DisplayLabels.h"
#include "preferences/Settings.h"
#include "services/Navigation.h"
#include "services/SummaryServicing.h"
#include "window/ToastState.h"
#include "window/WindowModel.h"
#include "workspace/MeetingBrief.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspacePage.h"

#include <QSet>

namespace PreviewRenderer {

namespace {

const QUrl shell(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/MainShell.qml"));

Render onShell(const QString& name, const std::shared_ptr<Fixture>& fixture, double width, double height,
               ColorScheme scheme = ColorScheme::Light)
{
    auto* toast = new ToastState(fixture->model.get());
    toast->setStatusLine(fixture->model->statusLine());
    // The page reads what the fixture set before it is drawn.
    fixture->model->workspace()->refreshNow();
    return {name, shell,
            {{QStringLiteral("model"), QVariant::fromValue<QObject*>(fixture->windowModel)},
             {QStringLiteral("toast"), QVariant::fromValue<QObject*>(toast)},
             {QStringLiteral("section"), QStringLiteral("home")},
             {QStringLiteral("width"), width},
             {QStringLiteral("height"), height}},
            QSizeF(width, height), scheme, fixture};
}

std::shared_ptr<Fixture> opened(WorkspaceTab tab, bool history)
{
    auto fixture = populated();
    if (history)
        withHistory(*fixture);
    withWorkspace(*fixture, tab);
    return fixture;
}

// The summary queue as one picture sets it: the summarising, waiting and progress state of its meetings and what
// was said in them, over the fixture's own queue for the rest (the preview run's summaries write nothing).
class PreviewQueue final : public SummaryServicing {
public:
    explicit PreviewQueue(SummaryServicing& real, QObject* parent) : SummaryServicing(parent), m_real(real) {}
    QSet<QString> summarizing;
    QSet<QString> held; // waiting for the call to end
    std::map<QString, QString> progress;
    std::optional<std::pair<QString, int>> spokenText;

    void refreshModelStatus(std::function<void()> done) override { m_real.refreshModelStatus(std::move(done)); }
    void continueModelSetup() override { m_real.continueModelSetup(); }
    void refreshAvailability(std::function<void()> done) override { m_real.refreshAvailability(std::move(done)); }
    void resumePendingSummaries() override { m_real.resumePendingSummaries(); }
    void openMailComposer(const QString& to, const QString& subject, const QString& body) override
    {
        m_real.openMailComposer(to, subject, body);
    }
    [[nodiscard]] ModelSetup* modelSetup() const override { return m_real.modelSetup(); }
    [[nodiscard]] MeetingPreparation* preparation() const override { return m_real.preparation(); }
    [[nodiscard]] bool isSummarizing(const QString& key) const override { return summarizing.contains(key); }
    [[nodiscard]] bool waitsForCall(const QString& key) const override { return held.contains(key); }
    [[nodiscard]] std::optional<QString> summaryError(const QString& key) const override
    {
        return m_real.summaryError(key);
    }
    [[nodiscard]] std::optional<QString> progressLabel(const QString& key) const override
    {
        const auto it = progress.find(key);
        return it == progress.end() ? std::nullopt : std::optional(it->second);
    }
    [[nodiscard]] SummaryAvailability availability() const override { return m_real.availability(); }
    [[nodiscard]] std::optional<std::pair<QString, int>> spoken(const Meeting& meeting) override
    {
        return spokenText ? spokenText : m_real.spoken(meeting);
    }
    [[nodiscard]] QString followUpButtonTitle() override { return m_real.followUpButtonTitle(); }

private:
    SummaryServicing& m_real;
};

// The fixture's page reads `queue` (made over the fixture's own queue) from now on.
PreviewQueue& withPreviewQueue(Fixture& fixture)
{
    Workspace& workspace = *fixture.model->workspace();
    Workspace::Inputs in = workspace.inputs();
    auto* queue = new PreviewQueue(fixture.model->summaries(), fixture.model.get());
    in.summaries = queue;
    workspace.attach(std::move(in));
    return *queue;
}

// The fixture's page shows `meeting` on `tab`, whatever the model's navigation holds.
void showOnPage(Fixture& fixture, Meeting* meeting, WorkspaceTab tab)
{
    Workspace& workspace = *fixture.model->workspace();
    Workspace::Inputs in = workspace.inputs();
    auto* navigation = new Navigation(fixture.model.get());
    navigation->openMeeting(meeting, tab);
    in.navigation = navigation;
    workspace.attach(std::move(in));
}

QString preparationText()
{
    const Attendee& contact = people()[1];
    return QStringLiteral("Research ") + *contact.name +
           QStringLiteral(" and Fernhill Design before this design review. Verify current public information and cite "
                          "every source.\n\nCover the company background, recent product work, likely priorities, five "
                          "useful questions, and concise talking points I can move into my teleprompter. Use the "
                          "attached brief and earlier decisions as context, but clearly separate them from public "
                          "research.");
}

TranscriptLine said(TranscriptLine::Speaker side, double start, const QString& text, std::optional<QString> who = std::nullopt,
                    std::optional<int64_t> voice = std::nullopt)
{
    TranscriptLine line;
    line.speaker = side;
    line.start = start;
    line.text = text;
    line.who = std::move(who);
    line.voice = voice;
    return line;
}

std::vector<TranscriptLine> hindiLines()
{
    using S = TranscriptLine::Speaker;
    return {said(S::them, 4, QStringLiteral("नमस्ते, आज की बैठक में हम बजट के बारे में बात करेंगे।")),
            said(S::me, 9, QStringLiteral("पिछले महीने हमने 50,000 रूपए खर्च किये थे")),
            said(S::them, 15, QStringLiteral("क्या आप शुक्रवार तक रिपोर्ट तैयार कर सकते हैं?"))};
}

// The next meeting's workspace with a recording in Hindi, shown as the transcript block alone over `lines`; the
// fixture's own (each picture keeps its state while the run draws the others).
std::optional<Render> transcriptRender(const QString& name, ColorScheme scheme,
                                       const std::function<std::vector<TranscriptLine>(Fixture&, Meeting&)>& prepare)
{
    auto fixture = populated();
    const auto next = fixture->feed->nextMeeting();
    if (!next)
        return std::nullopt;
    Meeting* w = fixture->model->store().workspace(*next);
    w->setVideoFilename(QStringLiteral("preview.mov"));
    w->setTranscriptLanguage(QStringLiteral("hi"));
    w->setDurationSeconds(2460);
    // The lines as the meeting's stored transcript, which the tab reads through speaker naming.
    w->setTranscriptFilename(TranscriptFile::newFileName());
    const QString file = fixture->model->store().meetingStore()->mediaDirectory() + QLatin1Char('/') + *w->transcriptFilename();
    CheckRunner::precondition(TranscriptFile::write(file, prepare(*fixture, *w)).written,
                              [] { return QStringLiteral("The transcript fixture could not be written"); });
    showOnPage(*fixture, w, WorkspaceTab::Recording);
    Workspace& workspace = *fixture->model->workspace();
    Workspace::Inputs in = workspace.inputs();
    in.recording.makePlayback = [](const QString&, QObject*) -> PlaybackModel* { return nullptr; };
    workspace.attach(std::move(in));
    workspace.refreshNow();
    return Render{name, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewTranscript.qml")),
                  {{QStringLiteral("page"), QVariant::fromValue<QObject*>(workspace.page())}}, std::nullopt, scheme, fixture};
}

void addTranscriptRenders(std::vector<Render>& list)
{
    using S = TranscriptLine::Speaker;
    auto hindi = [](Fixture&, Meeting&) { return hindiLines(); };
    for (auto [name, scheme] : {std::pair(QStringLiteral("transcript-language"), ColorScheme::Light),
                                std::pair(QStringLiteral("transcript-language-dark"), ColorScheme::Dark)})
        if (auto r = transcriptRender(name, scheme, hindi))
            list.push_back(std::move(*r));

    // Voices named from an introduction and numbered, then names taken from the meeting page.
    auto speakers = [](Fixture&, Meeting& w) {
        Person* p = w.people().empty() ? nullptr : w.people().front();
        QString first = p ? p->displayName().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty) : QString();
        if (first.isEmpty())
            first = people()[1].name->section(QLatin1Char(' '), 0, 0);
        std::vector<SpeakerNames::Voice> voices{{.id = 0, .number = 2, .email = p ? std::optional(p->email()) : std::nullopt,
                                                 .how = QStringLiteral("introduction")},
                                                {.id = 1, .number = 3}};
        if (const auto json = SpeakerNames::VoicesJSON::encode(voices))
            w.setVoicesJSON(QString::fromUtf8(*json));
        return std::vector<TranscriptLine>{
            said(S::me, 2, QStringLiteral("Thanks both for making time today.")),
            said(S::them, 6, QStringLiteral("Hi, I'm ") + first + QStringLiteral(". Happy to walk through the budget."), first, 0),
            said(S::them, 14, QStringLiteral("From finance, we'd want it signed off by Friday."), QStringLiteral("Speaker 3"), 1),
            said(S::me, 21, QStringLiteral("Friday works. I'll send the breakdown tonight."))};
    };
    auto meetNames = [](Fixture&, Meeting& w) {
        w.setVoicesJSON(std::nullopt);
        return std::vector<TranscriptLine>{
            said(S::me, 2, QStringLiteral("Noa, where does the campaign stand?")),
            said(S::them, 6, QStringLiteral("The landing page copy is finished."), QStringLiteral("Noa")),
            said(S::them, 9.4, QStringLiteral("That part is on me. I suggest two plans."), QStringLiteral("Ilan")),
            said(S::them, 15, QStringLiteral("Mm, right.")),
            said(S::me, 18, QStringLiteral("Great, let's lock that in."))};
    };
    auto probe = populated();
    const auto next = probe->feed->nextMeeting();
    Meeting* w = next ? probe->model->store().workspace(*next) : nullptr;
    if (w && !w->people().empty()) {
        if (auto r = transcriptRender(QStringLiteral("transcript-speakers"), ColorScheme::Light, speakers))
            list.push_back(std::move(*r));
        if (auto r = transcriptRender(QStringLiteral("transcript-meet-names"), ColorScheme::Light, meetNames))
            list.push_back(std::move(*r));
    }
    auto redoing = [](Fixture& fixture, Meeting& w) {
        seedRedoForPreview(fixture, w.key(), QStringLiteral("en"), 0.42);
        return hindiLines();
    };
    if (auto r = transcriptRender(QStringLiteral("transcript-redoing"), ColorScheme::Light, redoing))
        list.push_back(std::move(*r));
}

} // namespace

std::vector<Render> workspaceRenders(const std::shared_ptr<Fixture>& shared)
{
    std::vector<Render> list;
    // The shared model's workspace, opened when its first picture is drawn and kept open for the run.
    auto onShared = [&list, &shared](const QString& name, double height, std::function<void(Fixture&)> change) {
        list.push_back(onShell(name, shared, 1060, height));
        list.back().before = [shared, change = std::move(change)] {
            change(*shared);
            shared->model->workspace()->refreshNow();
        };
    };
    onShared(QStringLiteral("workspace-overview"), 900,
             [](Fixture& f) { withWorkspace(withHistory(f), WorkspaceTab::Overview); });

    auto preparation = opened(WorkspaceTab::Overview, true);
    if (Meeting* m = preparation->model->navigation().currentMeeting())
        m->setPreparationPrompt(preparationText());
    list.push_back(onShell(QStringLiteral("workspace-preparation-ready"), preparation, 1060, 900));

    onShared(QStringLiteral("workspace-teleprompter"), 760, [](Fixture& f) { withWorkspace(f, WorkspaceTab::Teleprompter); });
    // Tall enough for every section of the seven files, the two links' cards last.
    onShared(QStringLiteral("workspace-files"), 1300, [](Fixture& f) { withWorkspace(f, WorkspaceTab::Files); });
    // The preview run's summary stands in for every meeting's stored one.
    onShared(QStringLiteral("workspace-summary"), 900, [](Fixture& f) {
        Workspace& workspace = *f.model->workspace();
        Workspace::Inputs in = workspace.inputs();
        in.previewSummary = sampleSummary();
        workspace.attach(std::move(in));
        withWorkspace(f, WorkspaceTab::Summary);
    });

    auto summary = opened(WorkspaceTab::Summary, false);
    if (Meeting* m = summary->model->navigation().currentMeeting())
        m->setSummaryJSON(QString::fromUtf8(sampleSummary().encode()));
    list.push_back(onShell(QStringLiteral("workspace-summary-saved"), summary, 1060, 1000));
    list.push_back(onShell(QStringLiteral("wide-workspace-summary"), summary, 1470, 1000));

    list.push_back(onShell(QStringLiteral("narrow-workspace"), opened(WorkspaceTab::Overview, true), 820, 760));

    // A summary written in parts, then one waiting for the call to end.
    auto writing = opened(WorkspaceTab::Summary, false);
    if (Meeting* m = writing->model->navigation().currentMeeting()) {
        PreviewQueue& state = withPreviewQueue(*writing);
        state.summarizing.insert(m->key());
        state.progress[m->key()] = SummaryProgress{2, 5}.label();
        list.push_back(onShell(QStringLiteral("workspace-summary-writing"), writing, 1060, 600));
        auto waiting = opened(WorkspaceTab::Summary, false);
        PreviewQueue& waits = withPreviewQueue(*waiting);
        waits.summarizing.insert(m->key());
        waits.held.insert(m->key());
        list.push_back(onShell(QStringLiteral("workspace-summary-waiting"), waiting, 1060, 600));
    }

    // A call too short to summarise: two lines, eleven words.
    auto shortCall = populated();
    if (MeetingStore* store = shortCall->model->store().meetingStore()) {
        auto made = std::make_unique<Meeting>(QStringLiteral("preview:short"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                              QStringLiteral("Quick meet"), MeetingSource::calendar);
        made->setTranscriptFilename(QStringLiteral("short.json"));
        Meeting* meeting = store->insert(std::move(made));
        const QString text = QStringLiteral("Hello, can you hear me? Yes, loud and clear. Let's talk tomorrow.");
        withPreviewQueue(*shortCall).spokenText = std::pair(text, int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
        showOnPage(*shortCall, meeting, WorkspaceTab::Summary);
        Workspace& workspace = *shortCall->model->workspace();
        workspace.refreshNow();
        list.push_back({QStringLiteral("summary-too-short"), QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Devtools/PreviewSummaryTab.qml")),
                        {{QStringLiteral("page"), QVariant::fromValue<QObject*>(workspace.page())}},
                        std::nullopt, ColorScheme::Light, shortCall});
    }

    list.push_back(onShell(QStringLiteral("workspace-dark"), opened(WorkspaceTab::Overview, true), 1060, 900, ColorScheme::Dark));

    // The Recording tab during the next meeting's take, with its live transcript.
    auto taking = recording();
    withWorkspace(*taking, WorkspaceTab::Recording);
    list.push_back(onShell(QStringLiteral("workspace-recording"), taking, 1060, 760));
    addTranscriptRenders(list);
    return list;
}

namespace {

using CheckRunner::printed;

QStringList pendingTasks(const MeetingBrief& brief)
{
    QStringList out;
    for (const MeetingBrief::Pending& p : brief.pending)
        out << p.task;
    return out;
}

void runRemovalWordingChecks()
{
    const QDateTime now = TimeSource::shared().now();
    CalendarMeeting owned;
    owned.id = QStringLiteral("owned");
    owned.title = QStringLiteral("Review");
    owned.start = now;
    owned.end = now.addSecs(1800);
    owned.attendees = {Attendee{std::nullopt, QStringLiteral("guest@example.org")}};
    CalendarMeeting invited = owned;
    invited.id = QStringLiteral("invited");
    invited.organizer = owned.attendees.front();
    invited.myStatus = RSVPStatus::accepted;
    const char* message = "Meeting removal distinguishes cancelling a hosted event from leaving an invitation";
    MIVO_CHECK(RemovalWording::of(owned).title == QStringLiteral("Cancel meeting"), message);
    MIVO_CHECK(RemovalWording::of(owned).message.contains(QStringLiteral("notify its guests")), message);
    MIVO_CHECK(RemovalWording::of(invited).title == QStringLiteral("Remove from calendar"), message);
    MIVO_CHECK(RemovalWording::of(invited).message.contains(QStringLiteral("your calendar only")), message);

    // The setting goes through the model's change handling and keeps the value it was given.
    auto fixture = base();
    AppModel& model = *fixture->model;
    Settings s = model.settings();
    s.openInBrowser = false;
    model.setSettings(s);
    MIVO_CHECK(!model.settings().openInBrowser, "The browser preference still controls the global shortcut");
    s = model.settings();
    s.openInBrowser = true;
    model.setSettings(s);
    MIVO_CHECK(model.settings().openInBrowser, "");

    MIVO_CHECK(IslandState::sameMeetingFamily(QStringLiteral("event-1"), QStringLiteral("event-1#take-abc")) &&
                   !IslandState::sameMeetingFamily(QStringLiteral("event-1"), QStringLiteral("event-2#take-abc")),
               "a finished recording take belongs to the detected calendar call");
    MIVO_CHECK(IslandState::sameMeetingFamily(QStringLiteral("call:test"), QStringLiteral("call:test#take-abc")) &&
                   !IslandState::sameMeetingFamily(QStringLiteral("call:other"), QStringLiteral("call:test#take-abc")),
               "an ended quick call retires only its own notch after saving");
}

void runOwnPrepCheck()
{
    Meeting prepared(QStringLiteral("prepared-fixture"), QString(), QStringLiteral("Meeting"), MeetingSource::panel);
    prepared.setPreparationPrompt(QStringLiteral("Research this meeting."));
    MIVO_CHECK(prepared.hasOwnPrep(), "A saved private prompt marks its meeting prepared");
}

void runHistoryChecks()
{

    auto fixture = base();
    MeetingStore* store = fixture->model->store().meetingStore();
    CheckRunner::precondition(store != nullptr, [] { return QStringLiteral("The preview library did not open"); });
    const QString linkA = QStringLiteral("https://meet.google.com/abc-defg-hij");
    const QString linkB = QStringLiteral("https://meet.google.com/zzz-yyyy-xxx");
    const QDateTime now = TimeSource::shared().now();
    Meeting* current = store->adHocMeeting(QStringLiteral("Current fixture"));
    current->setUrl(linkA);
    current->setStartDate(now);
    Meeting* history = store->adHocMeeting(QStringLiteral("History fixture"));
    history->setUrl(linkA);
    history->setStartDate(now.addSecs(-3600));
    history->setNotes(QStringLiteral("Notes alone are not meeting history."));
    auto firstEarlier = [&] {
        const std::vector<Meeting*> found = store->previousMeetings({}, current, 1);
        return found.empty() ? QString() : found.front()->key();
    };
    MIVO_CHECK(firstEarlier().isEmpty(), "");
    history->setSummaryJSON(QStringLiteral("{}"));
    MIVO_CHECK(firstEarlier().isEmpty(), "");
    history->setSummaryJSON(QString::fromUtf8(sampleSummary().encode()));
    MIVO_CHECK(firstEarlier() == history->key(), "");
    history->setStartDate(current->startDate());
    history->setCreatedAt(current->createdAt().addSecs(-3600));
    MIVO_CHECK(firstEarlier() == history->key(), "An earlier take with a summary is valid history");
    history->setUrl(linkB);
    MIVO_CHECK(firstEarlier().isEmpty(), "");
    history->setUrl(linkA);

    Meeting* older = store->adHocMeeting(QStringLiteral("Older fixture"));
    older->setUrl(linkA);
    older->setStartDate(now.addSecs(-604800));
    MeetingSummary first;
    first.overview = QStringLiteral("First call.");
    first.actionItems = {{QStringLiteral("Send the proposal"), QStringLiteral("You")}};
    older->setSummaryJSON(QString::fromUtf8(first.encode()));
    current->setScript(QStringLiteral("Discuss pricing\nwith the numbers.\n\nConfirm the timeline."));
    Workspace& workspace = *fixture->model->workspace();
    const std::optional<MeetingBrief> b = workspace.brief(current);
    CheckRunner::precondition(b.has_value(), [] { return QStringLiteral("The history fixture gives no brief"); });
    MIVO_CHECK(b->wanted == sampleSummary().asks, "asks feed 'They wanted'");
    MIVO_CHECK(b->promised == QStringList({QStringLiteral("Send the pricing")}),
               QStringLiteral("only You-owned items are promises: ") + printed(b->promised));
    MIVO_CHECK(pendingTasks(*b) == QStringList({QStringLiteral("Share the revised mobile flow"), QStringLiteral("Send the pricing"),
                                                QStringLiteral("Send the proposal")}),
               QStringLiteral("pending spans every past meeting, newest first: ") + printed(pendingTasks(*b)));
    MIVO_CHECK(b->pending[0].owner == sampleSummary().actionItems[0].owner && b->pending[1].owner.isEmpty(),
               "owner shown only when it is theirs");
    MIVO_CHECK(b->today == QStringList({QStringLiteral("Discuss pricing"), QStringLiteral("Confirm the timeline.")}),
               QStringLiteral("today = first line of each prompt: ") + printed(b->today));
    workspace.resolve(b->pending[2], true);
    const std::optional<MeetingBrief> b2 = workspace.brief(current);
    CheckRunner::precondition(b2.has_value(), [] { return QStringLiteral("The history fixture gives no brief after a tick"); });
    MIVO_CHECK(pendingTasks(*b2) == QStringList({QStringLiteral("Share the revised mobile flow"), QStringLiteral("Send the pricing")}),
               "a ticked item stays gone");
    MIVO_CHECK(older->resolvedTasks() == std::set<QString>({QStringLiteral("Send the proposal")}),
               "the tick lives on the meeting the item came from");
    MIVO_CHECK(b2->headline() == QStringLiteral("You promised: Send the pricing"), "");
    current->setScript(QString());
    const std::optional<MeetingBrief> b3 = workspace.brief(current);
    CheckRunner::precondition(b3.has_value(), [] { return QStringLiteral("The history fixture gives no brief without a script"); });
    MIVO_CHECK(b3->today.isEmpty(), "no prompts and no invite \u2192 no Today");
    MIVO_CHECK(MeetingBriefs::gist(QStringLiteral("Brio is a young company (2023). Smaller company generally means a smaller support team."), 90) ==
                   QStringLiteral("Brio is a young company (2023)."),
               "Today keeps the first sentence");
    MIVO_CHECK(MeetingBriefs::gist(QStringLiteral("Ok. Then a long line"), 90) == QStringLiteral("Ok. Then a long line"),
               "a two-letter 'sentence' is not the gist");
    const QString cut = MeetingBriefs::gist(QStringLiteral("word ").repeated(40), 90);
    MIVO_CHECK(cut.size() <= 91 && cut.endsWith(QStringLiteral("\u2026")), QStringLiteral("long prompts are cut at a word: ") + cut);
    older->setSummaryJSON(std::nullopt);
    history->setUrl(linkB);
    historyModel() = {fixture, current};
}

} // namespace

void registerWorkspaceChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({116, QStringLiteral("removal wording"), &runRemovalWordingChecks});
    CheckRunner::addGroup({121, QStringLiteral("own preparation"), &runOwnPrepCheck});
    CheckRunner::addGroup({121, QStringLiteral("meeting history and brief"), &runHistoryChecks, true});
}

} // namespace PreviewRenderer
