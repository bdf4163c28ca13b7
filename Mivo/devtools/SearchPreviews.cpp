#include "devtools/SearchPreviews.h"

#include "base/Log.h"
#include "core/AppSearchHost.h"
#include "devtools/CheckRunner.h"
#include "devtools/PreviewFixtures.h"
#include "devtools/StandardHandles.h"
#include "window/CalendarFeed.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/LibrarySources.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchPanel.h"
#include "searchui/SearchPreview.h"
#include "searchui/SearchRow.h"
#include "summaries/MeetingSummary.h"
#include "tour/SampleMeeting.h"
#include "ui/Theme.h"
#include "ui/ViewEngine.h"

#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUuid>

namespace {

const QString client = QStringLiteral("Brightfold");
const QString colleague = QStringLiteral("Maya");
const QString secondColleague = QStringLiteral("Jonas Berg");

// The search interface's view of a fixture model, over a search controller of its own (the fixtures' search
// service has none) and a list of recent meetings of the picture's choosing.
class PreviewSearchHost final : public AppSearchHost {
public:
    PreviewSearchHost(AppModel& model, MeetingSearch* controller) : AppSearchHost(model, controller) {}
    std::vector<Meeting*> recordings() const override { return recent; }
    std::vector<Meeting*> recent;
};

struct SearchFixture {
    std::shared_ptr<PreviewRenderer::Fixture> app;
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<MeetingSearch> search;
    PreviewSearchHost* host = nullptr; // owned by the model
    std::vector<std::unique_ptr<Meeting>> loose; // meetings not in the store

    explicit SearchFixture(std::shared_ptr<PreviewRenderer::Fixture> fixture) : app(std::move(fixture))
    {
        MeetingSearch::Options o;
        o.cache = dir->filePath(QStringLiteral("index-v1.plist"));
        o.modelDirectory = dir->filePath(QStringLiteral("no-model"));
        search = std::make_unique<MeetingSearch>(o);
        host = new PreviewSearchHost(*app->model, search.get());
    }
    ~SearchFixture() { delete host; }
    QVariantMap properties() const { return {{QStringLiteral("host"), QVariant::fromValue<QObject*>(host)}}; }
};

// The setup tour's sample meeting of the fixture's store, made when the store has none; none when the program's
// Sample folder is missing.
Meeting* sampleMeeting(PreviewRenderer::Fixture& app)
{
    MeetingStore* store = app.model->store().meetingStore();
    if (!store)
        return nullptr;
    if (Meeting* m = store->fetch(SampleMeeting::key))
        return m;
    return store->ensureSample();
}

SearchHit hitOf(const QString& id, const SearchSource& source, const QString& text, std::optional<double> seconds,
                std::optional<int> page, bool visual, double score)
{
    SearchPassage p;
    p.id = id;
    p.source = source;
    p.text = text;
    p.seconds = seconds;
    p.page = page;
    p.visual = visual;
    return SearchHit(p, score);
}

using PreviewRenderer::ColorScheme;
using PreviewRenderer::Render;

} // namespace

namespace PreviewRenderer {

std::vector<Render> searchRenders()
{
    std::vector<Render> list;
    const auto pane = [&list](const QString& name, const std::shared_ptr<SearchFixture>& f, const QString& entry,
                              ColorScheme scheme, bool pageOpen = false) {
        QVariantMap properties = f->properties();
        properties[QStringLiteral("entry")] = entry;
        properties[QStringLiteral("pageOpen")] = pageOpen;
        list.push_back({name, view("PreviewSearchPane"), properties, QSizeF(620, 560), scheme, f});
    };
    // A recent meeting, light and dark.
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        auto f = std::make_shared<SearchFixture>(populated());
        Meeting* sample = sampleMeeting(*f->app);
        if (!sample)
            return list;
        f->host->recent = {sample};
        pane(scheme == ColorScheme::Light ? QStringLiteral("search-preview-meeting") : QStringLiteral("search-preview-meeting-dark"),
             f, QStringLiteral("recent:") + sample->key(), scheme);
    }
    // Three hits of the sample meeting, and the document's page large with the word marked: the sample's own
    // proposal from the program's Sample folder, and its contact.
    const std::optional<QString> folder = SampleMeeting::bundleFolder();
    if (!folder)
        return list;
    const auto hitFixture = [&folder](const char* which) {
        auto f = std::make_shared<SearchFixture>(populated());
        Meeting* sample = sampleMeeting(*f->app);
        if (!sample)
            return f;
        const QString proposal = QDir(*folder).filePath(SampleMeeting::proposalFileName());
        const QDateTime date = sample->startDate().value_or(sample->createdAt());
        const QString people = SampleMeeting::contactName();
        const SearchSource pdf(QStringLiteral("preview-pdf"), sample->key(), sample->title(), date, people, SearchKind::document,
                               SampleMeeting::proposalFileName(), QString(), QUrl::fromLocalFile(proposal),
                               std::nullopt, QStringLiteral("overview"));
        const SearchSource said(QStringLiteral("preview-said"), sample->key(), sample->title(), date, people,
                                SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt, std::nullopt,
                                QStringLiteral("recording"));
        const SearchSource points(QStringLiteral("preview-points"), sample->key(), sample->title(), date, people,
                                  SearchKind::note, QStringLiteral("Talking points"), QString(), std::nullopt, std::nullopt,
                                  QStringLiteral("teleprompter"));
        const QString which_ = QLatin1String(which);
        std::vector<SearchHit> hits;
        if (which_ == QLatin1String("pdf"))
            hits.push_back(hitOf(QStringLiteral("preview-pdf#1"), pdf,
                                 QStringLiteral("Budget Phase 1 $8,000 Phase 2 $4,000 Total $12,000 Timeline Start in October. "
                                                "First deadline agreed at the kickoff."),
                                 std::nullopt, 1, false, 0.9));
        else if (which_ == QLatin1String("said"))
            hits.push_back(hitOf(QStringLiteral("preview-said#1"), said,
                                 SampleMeeting::contactFirstName() +
                                     QStringLiteral(": The budget can stretch to twelve thousand if we start in October."),
                                 14, std::nullopt, false, 0.9));
        else
            hits.push_back(hitOf(QStringLiteral("preview-points#1"), points, sample->script(), std::nullopt, std::nullopt, false, 0.9));
        f->search->setQuery(QStringLiteral("budget"));
        f->search->setHits(std::move(hits));
        return f;
    };
    pane(QStringLiteral("search-preview-file"), hitFixture("pdf"), QStringLiteral("preview-pdf#1"), ColorScheme::Light);
    pane(QStringLiteral("search-preview-moment"), hitFixture("said"), QStringLiteral("preview-said#1"), ColorScheme::Light);
    pane(QStringLiteral("search-preview-talking-points"), hitFixture("points"), QStringLiteral("preview-points#1"),
         ColorScheme::Light);
    pane(QStringLiteral("search-preview-page"), hitFixture("pdf"), QStringLiteral("preview-pdf#1"), ColorScheme::Light, true);

    auto offer = std::make_shared<SearchFixture>(base());
    list.push_back({QStringLiteral("search-smart-offer"), view("PreviewSmartOffer"), offer->properties(), std::nullopt,
                    ColorScheme::Light, offer});
    return list;
}

namespace {

void runSearchTermChecks()
{
    const QStringList terms = SearchRow::terms(QStringLiteral("budget"));
    MIVO_CHECK(SearchRow::matchCount(QStringLiteral("the budget and, on budget, budgets"), terms) == 2
                   && SearchRow::matchCount(QStringLiteral("Budget\n\nbudget"), terms) == 2,
               "Matches are whole words, in any case, across the block the card shows");
    const QDateTime now = QDateTime::currentDateTime();
    SearchPassage note;
    note.id = QUuid::createUuid().toString();
    note.source = SearchSource(QStringLiteral("p"), QStringLiteral("m"), QStringLiteral("M"), now, QString(), SearchKind::note,
                               QStringLiteral("Talking points"), QString(), std::nullopt, std::nullopt, QStringLiteral("overview"));
    note.text = QStringLiteral("budget, budget");
    SearchPassage said;
    said.id = QStringLiteral("t#1");
    said.source = SearchSource(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("M"), now, QString(),
                               SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt, std::nullopt,
                               QStringLiteral("overview"));
    said.text = QStringLiteral("the budget is fine");
    said.seconds = 40;
    TranscriptLine hello;
    hello.speaker = TranscriptLine::Speaker::them;
    hello.start = 12;
    hello.text = QStringLiteral("hello");
    TranscriptLine twice;
    twice.start = 30;
    twice.text = QStringLiteral("budget, then budget again");
    const auto lines = [&] { return std::vector<TranscriptLine>{hello, twice}; };
    const auto ranked = SearchPreviewPane::relatedMedia(note, terms, {note, said}, lines, true);
    MIVO_CHECK(ranked && ranked->id == QStringLiteral("t#1"), "A ranked moment from the same meeting comes first");
    const auto spoken = SearchPreviewPane::relatedMedia(note, terms, {}, lines, true);
    MIVO_CHECK(spoken && spoken->seconds == 30.0, "Otherwise the line that says it most, as a moment");
    MIVO_CHECK(!SearchPreviewPane::relatedMedia(note, terms, {}, lines, false), "No recording, no moment");
}

void runSearchMarkChecks()
{
    const MarkedText marked = SearchRow::marked(QStringLiteral("The budget can stretch to $12k; Budget agreed."),
                                                SearchRow::terms(QStringLiteral("budget 12k")));
    MIVO_CHECK(marked.marks.size() == 3, "Each whole-word match, in any case, is marked in yellow");
}

void runSearchResultChecks()
{
    std::vector<SearchHit> hits;
    for (double score : {1.0, 0.95, 0.71, 0.70, 0.60}) {
        SearchPassage p;
        p.id = QString::number(score);
        hits.emplace_back(p, score);
    }
    CheckRunner::precondition(SearchPanel::strong(hits).size() == 3, [] {
        return QStringLiteral("The best three stay; results far below the best fold into weaker matches");
    });
    SearchPassage b;
    b.id = QStringLiteral("b");
    b.source = SearchSource(QStringLiteral("s"), QStringLiteral("m"), client + QStringLiteral(" kickoff"),
                            QDateTime::currentDateTime(), colleague, SearchKind::transcript, QStringLiteral("Transcript"),
                            QString(), std::nullopt, std::nullopt, QStringLiteral("recording"));
    b.text = QStringLiteral("we can stretch the budget");
    b.seconds = 761;
    MIVO_CHECK(SearchPreviewPane::reason(b, QStringLiteral("budget")).text == QStringLiteral("Has your words, said at 12:41")
                   && SearchPreviewPane::primaryTitle(b) == QStringLiteral("Open at 12:41")
                   && SearchResultRow::badge(b) == QStringLiteral("12:41"),
               "A transcript hit opens at its moment and says why it matched");
}

} // namespace

void registerSearchChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({110, QStringLiteral("search terms and moments"), &runSearchTermChecks});
    CheckRunner::addGroup({112, QStringLiteral("search marks"), &runSearchMarkChecks});
    CheckRunner::addGroup({115, QStringLiteral("search results"), &runSearchResultChecks});
}

} // namespace PreviewRenderer

namespace SearchPreviews {

namespace {

void storeChecks()
{
    MeetingStore::Options options;
    options.inMemory = true;
    options.autosave = false;
    QTemporaryDir dir;
    options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
    MeetingStore store(options);
    Meeting* meeting = store.insert(std::make_unique<Meeting>(QStringLiteral("search-preview-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                              QString(), QStringLiteral("Preparation only"), MeetingSource::panel));
    meeting->setNotes(QStringLiteral("A project note"));
    meeting->setScript(QStringLiteral("Talking point"));
    store.save();
    const bool pending = store.hasChanges();
    std::vector<SearchSource> sources;
    try {
        sources = LibrarySources::searchSources(store, std::nullopt);
    } catch (const std::exception& e) {
        CheckRunner::preconditionFailure(QString::fromUtf8(e.what()), "Mivo/SearchPreviews", __LINE__);
    }
    CheckRunner::precondition(sources.size() == 3 && std::any_of(sources.begin(), sources.end(), [](const SearchSource& s) {
                                  return s.destination == QStringLiteral("teleprompter");
                              }),
                              [] { return QStringLiteral("The library's sources are its meeting, notes and talking points"); },
                              "Mivo/SearchPreviews", __LINE__);
    CheckRunner::precondition(store.hasChanges() == pending,
                              [] { return QStringLiteral("Listing the sources reads a snapshot and changes nothing"); },
                              "Mivo/SearchPreviews", __LINE__);
    std::vector<SearchSource> without;
    try {
        without = LibrarySources::searchSources(store, meeting->key());
    } catch (const std::exception& e) {
        CheckRunner::preconditionFailure(QString::fromUtf8(e.what()), "Mivo/SearchPreviews", __LINE__);
    }
    CheckRunner::precondition(without.empty(), [] { return QStringLiteral("The meeting being recorded is left out"); },
                              "Mivo/SearchPreviews", __LINE__);
}

} // namespace

int render(const QString& folder)
{
    using namespace PreviewRenderer;
    Theme::shared()->setPreviewMode(true);
    MeetingStore::previewMode = true;
    Log::muted = true;
    QDir().mkpath(folder);

    auto f = std::make_shared<SearchFixture>(base());
    MeetingSearch& search = *f->search;
    const QString title = client + QStringLiteral(" website review");
    const SearchSource review(QStringLiteral("fixture"), QStringLiteral("fixture"), title, QDateTime::fromSecsSinceEpoch(1790000000),
                              colleague, SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt,
                              std::nullopt, QStringLiteral("recording"));
    const SearchSource image(QStringLiteral("image"), QStringLiteral("fixture"), title, QDateTime::fromSecsSinceEpoch(1790000000),
                             colleague, SearchKind::image, QStringLiteral("Homepage mockup.png"), QString(), std::nullopt,
                             std::nullopt, QStringLiteral("overview"));
    const SearchSource summary(QStringLiteral("video"), QStringLiteral("fixture"), client + QStringLiteral(" kickoff"),
                               QDateTime::fromSecsSinceEpoch(1789500000), secondColleague, SearchKind::note,
                               QStringLiteral("Summary"), QString(), std::nullopt, std::nullopt, QStringLiteral("summary"));
    const std::vector<SearchHit> hits{
        hitOf(QStringLiteral("one"), review,
              QStringLiteral("Before we close, the main thing is money. We approved a $5,000 budget for the website, and ")
                  + colleague + QStringLiteral(" will send the revised homepage by Friday so we can review it together."),
              142, std::nullopt, false, 1.0),
        hitOf(QStringLiteral("two"), image, QStringLiteral("Homepage concept / Project budget / Timeline"), std::nullopt,
              std::nullopt, true, 0.8),
        hitOf(QStringLiteral("three"), summary,
              secondColleague.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" asked for the website budget to be split into design and build."),
              std::nullopt, std::nullopt, false, 0.7),
    };
    const QString titles[] = {title, client + QStringLiteral(" kickoff"), QStringLiteral("Weekly design sync")};
    std::vector<Meeting*> recent;
    for (int n = 0; n < 3; ++n) {
        auto m = std::make_unique<Meeting>(QStringLiteral("preview-recent-%1").arg(n), QString(), titles[n], MeetingSource::panel);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1790000000 - qint64(n) * 3 * 86400);
        m->setStartDate(start);
        m->setCreatedAt(start);
        recent.push_back(m.get());
        f->loose.push_back(std::move(m));
    }

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    int count = 0;
    const auto draw = [&](const QString& name, const char* file, QVariantMap properties, QSizeF size, ColorScheme scheme) {
        PreviewRenderer::render(engine, {name, PreviewRenderer::view(file), properties, size, scheme, f}, folder);
        ++count;
    };
    const char* states[] = {"recent", "first-run", "results", "scoped", "filtered", "empty", "indexing", "keyword-only", "error"};
    for (const char* stateName : states) {
        const QString state = QLatin1String(stateName);
        search.setReady(false); // nothing searches while the state is set up
        search.setQuery(QString());
        search.setKind(SearchKind::all);
        search.setHits({});
        search.setError(std::nullopt);
        search.setScopeKey(std::nullopt);
        search.setScopeTitle(std::nullopt);
        search.setPeopleMode(false);
        search.setSemantic(true);
        search.setInstalled(true);
        search.setBusy(false);
        search.setFraction(std::nullopt);
        search.setSearching(false);
        search.setStatus(QStringLiteral("On-device search ready"));
        f->host->recent = state == QLatin1String("first-run") ? std::vector<Meeting*>{} : recent;
        if (state == QLatin1String("results") || state == QLatin1String("scoped") || state == QLatin1String("filtered")) {
            search.setQuery(QStringLiteral("website budget"));
            search.setHits(hits);
        }
        if (state == QLatin1String("filtered")) {
            search.setKind(SearchKind::transcript);
            search.setHits({hits.front()});
        }
        if (state == QLatin1String("scoped")) {
            search.setScopeKey(QStringLiteral("fixture"));
            search.setScopeTitle(title);
        }
        if (state == QLatin1String("empty"))
            search.setQuery(QStringLiteral("warehouse lease"));
        if (state == QLatin1String("indexing")) {
            search.setBusy(true);
            search.setFraction(0.42);
            search.setStatus(QStringLiteral("Indexing 12 of 30 sources"));
        }
        if (state == QLatin1String("keyword-only")) {
            search.setInstalled(false);
            search.setSemantic(false);
            search.setStatus(QStringLiteral("Keyword search ready"));
        }
        if (state == QLatin1String("error")) {
            search.setQuery(QStringLiteral("budget"));
            search.setError(QStringLiteral("Search could not finish. Check your connection and try again."));
        }
        search.setReady(true);
        for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark})
            draw(QStringLiteral("panel-") + state + (scheme == ColorScheme::Light ? QStringLiteral("-light") : QStringLiteral("-dark")),
                 "PreviewSearchPanel", f->properties(), QSizeF(1040, 640), scheme);
    }
    search.setQuery(QString());
    search.setError(std::nullopt);
    search.setBusy(false);
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        const QString look = scheme == ColorScheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
        QVariantMap hero = f->properties();
        hero[QStringLiteral("frameWidth")] = 860;
        draw(QStringLiteral("hero-") + look, "PreviewSearchHero", hero, QSizeF(860, 150), scheme);
        hero[QStringLiteral("frameWidth")] = 640;
        draw(QStringLiteral("hero-narrow-") + look, "PreviewSearchHero", hero, QSizeF(640, 150), scheme);
        for (const bool installed : {true, false}) {
            search.setInstalled(installed);
            draw(QStringLiteral("settings-") + (installed ? QStringLiteral("ready") : QStringLiteral("download")) +
                     QLatin1Char('-') + look,
                 "PreviewSearchSettings", f->properties(), QSizeF(760, 240), scheme);
        }
    }
    storeChecks();
    StandardHandles::writeOut(QStringLiteral("PASS read-only store snapshot and active-meeting exclusion; rendered %1 search previews\n")
                                  .arg(count));
    return count;
}

} // namespace SearchPreviews
