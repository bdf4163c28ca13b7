#include "core/AppSearchHost.h"

#include "base/LogCategories.h"
#include "core/AppModel.h"
#include "services/ModelSetup.h"
#include "services/OnDeviceModels.h"
#include "services/SearchUpkeep.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "platform/UserDefaults.h"
#include "recordings/RecordingsList.h"
#include "search/MeetingSearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

namespace {

// The live record of the hit's meeting; none when it was removed or is hidden for an undo.
Meeting* meetingOf(AppModel& model, const SearchHit& hit)
{
    const QString& key = hit.passage().source.meetingKey;
    if (model.statusLine()->hiddenMeetingKeys().contains(key))
        return nullptr;
    Meeting* meeting = model.store().fetch(key);
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

Resource* resourceOf(const Meeting& meeting, const SearchSource& source)
{
    if (!source.resourceID)
        return nullptr;
    for (Resource* r : meeting.resources())
        if (r->id() == *source.resourceID)
            return r;
    return nullptr;
}

} // namespace

AppSearchHost::AppSearchHost(AppModel& model, MeetingSearch* controller)
    : SearchHost(&model), m_model(model), m_controller(controller)
{
    connect(model.recordingsList(), &RecordingsList::changed, this, &SearchHost::recordingsChanged);
    connect(model.statusLine(), &StatusLine::hiddenMeetingKeysChanged, this, &SearchHost::recordingsChanged);
    connect(&model, &AppModel::captureChanged, this, &SearchHost::callChanged);
    connect(&model, &AppModel::servicesAttached, this, &AppSearchHost::followModelSetup);
    followModelSetup();
    keepServicingInStep();
}

void AppSearchHost::followModelSetup()
{
    if (ModelSetup* setup = m_model.summaries().modelSetup())
        connect(setup, &ModelSetup::modelsChanged, this, &SearchHost::modelStateChanged, Qt::UniqueConnection);
}

// The model's search seam keeps its own copy of the query, kind, people mode and scope, handed to the controller
// before each refresh; what the panel writes into the controller is copied back, so a refresh never puts back
// an older query.
void AppSearchHost::keepServicingInStep()
{
    MeetingSearch* engine = search();
    if (!engine || m_controller)
        return;
    SearchServicing* servicing = &m_model.search();
    connect(engine, &MeetingSearch::queryChanged, this, [servicing, engine] { servicing->query = engine->query(); });
    connect(engine, &MeetingSearch::kindChanged, this,
            [servicing, engine] { servicing->kind = SearchKinds::rawValue(engine->kind()); });
    connect(engine, &MeetingSearch::peopleModeChanged, this, [servicing, engine] { servicing->peopleMode = engine->peopleMode(); });
    connect(engine, &MeetingSearch::scopeChanged, this, [servicing, engine] {
        servicing->scopeKey = engine->scopeKey();
        servicing->scopeTitle = engine->scopeTitle();
    });
}

MeetingSearch* AppSearchHost::search() const { return m_controller ? m_controller : m_model.search().engine(); }

MeetingStore* AppSearchHost::store() const { return m_model.store().meetingStore(); }

std::vector<Meeting*> AppSearchHost::recordings() const { return m_model.recordingsList()->meetings(); }

bool AppSearchHost::isHidden(const QString& meetingKey) const { return m_model.statusLine()->hiddenMeetingKeys().contains(meetingKey); }

QSet<QString> AppSearchHost::hiddenMeetingKeys() const { return m_model.statusLine()->hiddenMeetingKeys(); }

std::optional<QString> AppSearchHost::accountEmail() const
{
    const auto& account = m_model.googleAccount().account();
    return account ? std::optional(account->email) : std::nullopt;
}

bool AppSearchHost::duringCall() const { return m_model.searchUpkeep().duringCall(); }

bool AppSearchHost::searchModelRequested() const
{
    ModelSetup* setup = m_model.summaries().modelSetup();
    return setup && setup->requestedModels().contains(OnDeviceModel::search);
}

SearchHost::ModelState AppSearchHost::modelState() const
{
    ModelSetup* setup = m_model.summaries().modelSetup();
    if (!setup)
        return {};
    const ModelRowState row = setup->rowState(OnDeviceModel::search);
    switch (row.kind) {
    case ModelRowState::Kind::downloading:
        return {ModelState::Kind::downloading, row.fraction, {}};
    case ModelRowState::Kind::waiting:
        return {ModelState::Kind::waiting, std::nullopt, row.text};
    case ModelRowState::Kind::download:
        return {};
    case ModelRowState::Kind::ready:
    case ModelRowState::Kind::preparing:
    case ModelRowState::Kind::unavailable:
        break;
    }
    return {ModelState::Kind::ready, std::nullopt, {}};
}

QString AppSearchHost::modelSize() const
{
    // Whole megabytes read better in a sentence than the list's one decimal.
    const qint64 bytes = OnDeviceModels::downloadBytes(OnDeviceModel::search);
    return QString::number((bytes + 500'000) / 1'000'000) + QStringLiteral(" MB");
}

bool AppSearchHost::use24Hour() const { return m_model.settings().use24HourTime; }

std::vector<TranscriptLine> AppSearchHost::transcript(Meeting* meeting) const
{
    MeetingStore* library = store();
    if (!meeting || !library || !meeting->transcriptFilename())
        return {};
    const QString path = QDir(library->mediaDirectory()).filePath(*meeting->transcriptFilename());
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return {};
    auto found = m_transcripts.find(path);
    if (found == m_transcripts.end() || found->second.modified != modified)
        found = m_transcripts.insert_or_assign(path, Cached{modified, TranscriptFile::read(path)}).first;
    return found->second.lines;
}

void AppSearchHost::requestSearchModel()
{
    ModelSetup* setup = m_model.summaries().modelSetup();
    if (!setup)
        return;
    std::set<OnDeviceModel> requested = setup->requestedModels();
    requested.insert(OnDeviceModel::search);
    setup->setRequestedModels(requested);
    qCInfo(lcModels) << "search requested";
    setup->continueModelSetup();
    emit modelStateChanged();
}

std::optional<QString> AppSearchHost::problem(AppModel& model, const SearchHit& hit)
{
    Meeting* meeting = meetingOf(model, hit);
    if (!meeting)
        return QStringLiteral("This meeting was removed. Update search and try again.");
    if (hit.passage().source.resourceID && !resourceOf(*meeting, hit.passage().source))
        return QStringLiteral("This file was removed. Update search and try again.");
    return std::nullopt;
}

void AppSearchHost::open(AppModel& model, const SearchHit& hit, bool meetingOnly)
{
    Meeting* meeting = meetingOf(model, hit);
    if (!meeting)
        return;
    const SearchSource& source = hit.passage().source;
    const WorkspaceTab tab = WorkspaceTabs::fromRaw(source.destination).value_or(WorkspaceTab::Overview);
    if (!meetingOnly) {
        Resource* resource = resourceOf(*meeting, source);
        // The file as the meeting's Files tab opens it: a picture in Mivo's own viewer (among the meeting's other
        // pictures and movies), a document in the desktop's application for it.
        if (resource && (source.kind == SearchKind::image || source.kind == SearchKind::document)) {
            model.files()->openResource(resource);
            return;
        }
        if ((source.kind == SearchKind::transcript || source.kind == SearchKind::video) && hit.passage().seconds) {
            model.navigation().setPendingSeek(hit.passage().seconds);
            model.navigation().openMeeting(meeting, WorkspaceTab::Recording);
            return;
        }
    }
    model.navigation().openMeeting(meeting, tab);
}

std::optional<QString> AppSearchHost::hitProblem(const SearchHit& hit) { return problem(m_model, hit); }

void AppSearchHost::openHit(const SearchHit& hit, bool meetingOnly) { open(m_model, hit, meetingOnly); }

void AppSearchHost::openMeeting(Meeting* meeting) { m_model.navigation().openMeeting(meeting, WorkspaceTab::Overview); }

void AppSearchHost::closePanel() { m_model.navigation().setSearchOpen(false); }

bool AppSearchHost::onHome() const { return !m_model.navigation().currentMeeting() && m_model.navigation().section() == AppSection::Home; }

void AppSearchHost::openSearchSettings()
{
    m_model.defaults().setValue(QStringLiteral("settings.section"), QStringLiteral("meetings"));
    if (m_model.navigation().section() != AppSection::Settings)
        m_model.navigation().setSection(AppSection::Settings);
}

void AppSearchHost::refreshSearch(bool download) { m_model.searchUpkeep().refresh(download); }

void AppSearchHost::openSearch(const QString& kind, bool people)
{
    if (!m_model.settings().hasCompletedOnboarding || m_model.isReplayingOnboarding())
        return;
    QElapsedTimer asked;
    asked.start();
    m_model.windows().showMain();
    Navigation& navigation = m_model.navigation();
    SearchServicing& servicing = m_model.search();
    servicing.kind = kind;
    servicing.peopleMode = people;
    servicing.scopeKey.reset();
    servicing.scopeTitle.reset();
    // The controller the panel reads; the query typed earlier stays.
    if (MeetingSearch* engine = servicing.engine()) {
        engine->setKind(SearchKinds::fromRawValue(kind).value_or(SearchKind::all));
        engine->setPeopleMode(people);
        engine->setScopeKey(std::nullopt);
        engine->setScopeTitle(std::nullopt);
    }
    // Over another page the panel comes first, over the page, and Home takes the page's place only once the panel
    // is on the screen: taking the page down and building Home costs more than a frame.
    const Meeting* shown = navigation.currentMeeting();
    const QString overMeeting = shown ? shown->key() : QString();
    const AppSection overSection = navigation.section();
    if (shown || overSection != AppSection::Home)
        navigation.openSearchOverPage();
    else
        navigation.setSearchOpen(true);
    QPointer<AppSearchHost> self(this);
    m_model.windows().afterMainFrame([self, overMeeting, overSection, asked] {
        if (!self)
            return;
        qCInfo(lcUi).noquote() << QStringLiteral("search panel on screen %1 ms after it was asked for").arg(asked.elapsed());
        Navigation& nav = self->m_model.navigation();
        if (!nav.searchOverPage())
            return; // closed meanwhile: the page stays
        const Meeting* now = nav.currentMeeting();
        const bool samePage = (now ? now->key() : QString()) == overMeeting && (!overMeeting.isEmpty() || nav.section() == overSection);
        // Another page the user opened meanwhile stands; the page the panel opened over gives way to Home.
        if (samePage) {
            nav.setSection(AppSection::Home);
            nav.setCurrentMeeting(nullptr);
        }
        nav.endSearchOverPage();
    });
}

void AppSearchHost::openSearch(Meeting* meeting)
{
    if (!meeting || !m_model.settings().hasCompletedOnboarding || m_model.isReplayingOnboarding())
        return;
    m_model.windows().showMain();
    SearchServicing& servicing = m_model.search();
    servicing.query.clear();
    servicing.kind = QStringLiteral("all");
    servicing.peopleMode = false;
    servicing.scopeKey = meeting->key();
    servicing.scopeTitle = meeting->title();
    if (MeetingSearch* engine = servicing.engine()) {
        engine->setQuery(QString());
        engine->setKind(SearchKind::all);
        engine->setPeopleMode(false);
        engine->setScopeKey(meeting->key());
        engine->setScopeTitle(meeting->title());
    }
    m_model.navigation().setSearchOpen(true);
    if (!servicing.ready() && !servicing.busy())
        m_model.searchUpkeep().refresh(false);
}
