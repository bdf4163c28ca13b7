#include "search/MeetingSearch.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "library/MeetingStore.h"
#include "platform/FreedMemory.h"
#include "search/LibrarySources.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace {

// What work on a worker gave back to the main thread.
template <typename T>
struct Result {
    std::optional<T> value;
    std::exception_ptr error;
};

bool isCancelled(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const LlamaModel::Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

MeetingSearch::MeetingSearch() : MeetingSearch(Options{}) {}

MeetingSearch::MeetingSearch(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_worker.setMaxThreadCount(1);
    m_queries.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("search index"));
    m_queries.setObjectName(QStringLiteral("search queries"));
    const QString modelFolder = m_options.modelDirectory.isEmpty() ? SearchModelStore::directory() : m_options.modelDirectory;
    m_installed = SearchModelStore::installed(modelFolder);
    const QString cache = m_options.cache.isEmpty() ? SearchModelStore::root() + QStringLiteral("/index-v1.plist")
                                                    : m_options.cache;
    m_index = std::make_unique<SearchIndex>(cache, m_options.modelDirectory);
}

MeetingSearch::~MeetingSearch()
{
    if (m_task)
        m_task->stop->store(true);
    if (m_searchTask)
        m_searchTask->stop->store(true);
    m_queries.waitForDone();
    m_worker.waitForDone();
}

// --- Setters: each publishes only a change ---------------------------------------------------------------------

void MeetingSearch::setQuery(const QString& value)
{
    if (m_query == value)
        return;
    m_query = value;
    emit queryChanged();
}

void MeetingSearch::setKind(SearchKind value)
{
    if (m_kind == value)
        return;
    m_kind = value;
    emit kindChanged();
}

void MeetingSearch::setScopeKey(const std::optional<QString>& value)
{
    if (m_scopeKey == value)
        return;
    m_scopeKey = value;
    emit scopeChanged();
}

void MeetingSearch::setScopeTitle(const std::optional<QString>& value)
{
    if (m_scopeTitle == value)
        return;
    m_scopeTitle = value;
    emit scopeChanged();
}

void MeetingSearch::setPeopleMode(bool value)
{
    if (m_peopleMode == value)
        return;
    m_peopleMode = value;
    emit peopleModeChanged();
}

void MeetingSearch::setHits(std::vector<SearchHit> value)
{
    m_results = SearchResults{};
    m_countedFor.reset();
    m_hits = std::move(value);
    emit hitsChanged();
}

void MeetingSearch::setResults(SearchResults value)
{
    m_hits = std::move(value.hits);
    value.hits.clear();
    m_results = std::move(value);
    emit hitsChanged();
}

void MeetingSearch::setShowing(const SearchShowing& value) { m_showing = value; }

#define MIVO_SEARCH_SETTER(name, member, signal, type)                                                                \
    void MeetingSearch::name(type value)                                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }
MIVO_SEARCH_SETTER(setStatus, m_status, statusChanged, const QString&)
MIVO_SEARCH_SETTER(setError, m_error, errorChanged, const std::optional<QString>&)
MIVO_SEARCH_SETTER(setFraction, m_fraction, fractionChanged, const std::optional<double>&)
MIVO_SEARCH_SETTER(setBusy, m_busy, busyChanged, bool)
MIVO_SEARCH_SETTER(setSearching, m_searching, searchingChanged, bool)
MIVO_SEARCH_SETTER(setReady, m_ready, readyChanged, bool)
MIVO_SEARCH_SETTER(setSemantic, m_semantic, semanticChanged, bool)
MIVO_SEARCH_SETTER(setInstalled, m_installed, installedChanged, bool)
MIVO_SEARCH_SETTER(setDownloadingModel, m_downloadingModel, downloadingModelChanged, bool)
#undef MIVO_SEARCH_SETTER

// --- Refresh -------------------------------------------------------------------------------------------------

void MeetingSearch::refresh(MeetingStore* store, const std::optional<QString>& activeKey, bool duringCall, bool download)
{
    if (MeetingStore::previewMode)
        return;
    if (duringCall) {
        pause(true);
        return;
    }
    if (m_busy)
        return; // a running refresh is never restarted by another; callers that must restart one pause first
    const int generation = ++m_generation;
    m_foundAt = 0;
    std::optional<QFuture<void>> previous;
    if (m_task) {
        m_task->stop->store(true);
        previous = m_task->done;
    }
    if (m_searchTask)
        m_searchTask->stop->store(true);
    setBusy(true);
    setError(std::nullopt);
    setFraction(std::nullopt);
    if (download && m_ready) {
        // Searching goes on over the present index while the model downloads.
        setStatus(QStringLiteral("Downloading search model"));
        setDownloadingModel(true);
    } else {
        setReady(false);
        setHits({});
        setStatus(download ? QStringLiteral("Downloading search model") : QStringLiteral("Updating search"));
        setDownloadingModel(download);
    }
    auto work = std::make_shared<Work>();
    m_task = work;
    refreshBody(generation, work, previous, QPointer<MeetingStore>(store), activeKey, download);
}

void MeetingSearch::failRefresh(int generation, bool cancelled, const QString& message)
{
    if (generation != m_generation)
        return;
    setBusy(false);
    setFraction(std::nullopt);
    setDownloadingModel(false);
    if (cancelled) {
        setStatus(QStringLiteral("Search paused"));
    } else {
        setError(QStringLiteral("Search could not finish. ") + message);
        setStatus(QStringLiteral("Search unavailable"));
    }
    emit refreshEnded();
}

void MeetingSearch::indexProgress(int generation, int done, int total)
{
    if (generation != m_generation)
        return;
    setStatus(QStringLiteral("Indexing %1 of %2 sources").arg(done).arg(total));
    setFraction(total == 0 ? 1.0 : double(done) / double(total));
    setReady(true); // the index, with its earlier content, can be searched while it is updated
    // A query shown while the index grows is run again now and then (its debounce would hold back a new run at
    // every report).
    if (done == 0 || done - m_foundAt >= 12) {
        m_foundAt = done;
        find();
    }
}

QCoro::Task<> MeetingSearch::refreshBody(int generation, std::shared_ptr<Work> work,
                                         std::optional<QFuture<void>> previous, QPointer<MeetingStore> store,
                                         std::optional<QString> activeKey, bool download)
{
    QPointer<MeetingSearch> self(this);
    if (previous)
        co_await *previous;
    if (!self || work->stop->load()) {
        work->finish();
        co_return;
    }

    std::vector<LibrarySources::MeetingFacts> library;
    try {
        // Read on this thread (the store's), a few pieces a turn, so how long each turn holds the interface up is
        // logged; the sources are made from this copy on the worker. A change from here on, also one between two
        // pieces, restarts the refresh (SearchUpkeep), so the next read has it.
        LibrarySources::LibraryRead read(activeKey, m_options.libraryPiece);
        QElapsedTimer reading;
        reading.start();
        qint64 longestTurn = 0;
        int turns = 0;
        for (bool more = true; more;) {
            if (!store)
                throw MivoError(QStringLiteral("The meeting library could not be opened. Reopen Mivo and try again."));
            QElapsedTimer turn;
            turn.start();
            do
                more = read.next(*store);
            while (more && turn.elapsed() < m_options.libraryTurn.count());
            longestTurn = std::max(longestTurn, turn.elapsed());
            ++turns;
            if (!more)
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || work->stop->load()) {
                work->finish();
                co_return;
            }
        }
        library = read.take();
        qCInfo(lcSearch).noquote() << QStringLiteral("search library read: %1 meetings in %2 ms, %3 turns, the longest %4 ms")
                                          .arg(library.size())
                                          .arg(reading.elapsed())
                                          .arg(turns)
                                          .arg(longestTurn);
    } catch (const std::exception& error) {
        // Also a read cut short by a failed fetch: the index and its file stay as the last refresh left them.
        qCWarning(lcSearch).noquote() << QStringLiteral("search library read failed, the index kept as it was: ") + friendly(error);
        failRefresh(generation, false, friendly(error));
        work->finish();
        co_return;
    }

    const SearchIndex::StopFlag stop = work->stop;
    if (download) {
        const auto progress = [this, generation](double fraction) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, fraction] {
                    if (m_generation == generation)
                        setFraction(fraction);
                },
                Qt::QueuedConnection);
        };
        const auto ensure = [progress, stop]() -> Result<bool> {
            try {
                SearchModelStore::ensure(progress, stop);
                return {true, nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
        QFuture<Result<bool>> downloading = QtConcurrent::run(&m_worker, ensure);
        const Result<bool> downloaded = co_await downloading;
        if (!self) {
            work->finish();
            co_return;
        }
        if (downloaded.error || stop->load()) {
            const bool paused = stop->load() || isCancelled(downloaded.error);
            failRefresh(generation, paused, friendly(downloaded.error));
            if (!paused && generation == m_generation)
                emit modelDownloadFailed(downloaded.error);
            work->finish();
            co_return;
        }
    }

    const QString modelFolder = m_options.modelDirectory.isEmpty() ? SearchModelStore::directory() : m_options.modelDirectory;
    setInstalled(SearchModelStore::installed(modelFolder));
    setDownloadingModel(false);
    setSemantic(m_installed);
    setFraction(std::nullopt);
    setStatus(m_semantic ? QStringLiteral("Preparing on-device search") : QStringLiteral("Indexing keywords"));

    const bool semantic = m_semantic;
    SearchIndex* index = m_index.get();
    // One report waits for the main thread at a time, with the newest count, and reports reach it at most ten
    // times a second (the first and the last always): each one changes what the views bind to, the worker counts
    // every source, and a refresh may cut thousands of sources a second.
    struct Reported {
        std::atomic<int> done{0};
        std::atomic<int> total{0};
        std::atomic<bool> waiting{false};
        std::atomic<std::int64_t> postedAt{std::numeric_limits<std::int64_t>::min() / 2};
    };
    const auto reported = std::make_shared<Reported>();
    const auto progress = [this, generation, reported](int done, int total) {
        reported->done = done;
        reported->total = total;
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch()).count();
        if (done != 0 && done != total && now - reported->postedAt.load() < 100)
            return;
        if (reported->waiting.exchange(true))
            return;
        reported->postedAt = now;
        QMetaObject::invokeMethod(
            this,
            [this, generation, reported] {
                reported->waiting = false;
                indexProgress(generation, reported->done, reported->total);
            },
            Qt::QueuedConnection);
    };
    // Moved into the task, so the worker holds the only copy of the library read and of the sources, and frees them.
    auto prepare = [index, library = std::move(library), semantic, progress, stop]() mutable -> Result<SearchIndexState> {
        Result<SearchIndexState> result{std::nullopt, nullptr};
        std::vector<SearchSource> sources;
        try {
            QElapsedTimer making;
            making.start();
            sources = LibrarySources::sourcesOf(library, stop);
            std::vector<LibrarySources::MeetingFacts>().swap(library);
            qCInfo(lcSearch).noquote() << QStringLiteral("search sources made: %1 in %2 ms").arg(sources.size()).arg(making.elapsed());
            result = {index->prepare(sources, semantic, progress, stop), nullptr};
        } catch (...) {
            result = {std::nullopt, std::current_exception()};
        }
        std::vector<LibrarySources::MeetingFacts>().swap(library); // a stopped refresh's too
        // The sources of a large library are tens of megabytes freed at once: given back to the system once the
        // window is quiet, or they stay resident for the life of the process. Only after the launch's first whole
        // refresh, which frees the most: each give-back holds the main heap's lock for 10-20 ms at 10,000
        // meetings.
        std::vector<SearchSource>().swap(sources);
        static std::atomic_bool givenBack{false};
        if (result.value && !givenBack.exchange(true))
            FreedMemory::ask();
        return result;
    };
    QFuture<Result<SearchIndexState>> preparing = QtConcurrent::run(&m_worker, std::move(prepare));
    const Result<SearchIndexState> prepared = co_await preparing;
    if (!self) {
        work->finish();
        co_return;
    }
    // Reports queued by the worker before it ended run first.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (prepared.error || stop->load()) {
        failRefresh(generation, stop->load() || isCancelled(prepared.error), friendly(prepared.error));
        work->finish();
        co_return;
    }
    if (generation == m_generation) {
        m_passageCount = prepared.value->passageCount;
        m_warningCount = prepared.value->warningCount;
        emit countsChanged();
        setStatus(m_semantic ? QStringLiteral("On-device search ready") : QStringLiteral("Keyword search ready"));
        setReady(true);
        setBusy(false);
        setFraction(std::nullopt);
        find();
        emit refreshEnded();
    }
    work->finish();
}

// --- Pause ---------------------------------------------------------------------------------------------------

void MeetingSearch::pause(bool evenDownload)
{
    if (m_downloadingModel && !evenDownload)
        return; // only a pause that means it stops a model download
    ++m_generation;
    std::optional<QFuture<void>> task;
    std::optional<QFuture<void>> search;
    if (m_task) {
        m_task->stop->store(true);
        task = m_task->done;
    }
    if (m_searchTask) {
        m_searchTask->stop->store(true);
        search = m_searchTask->done;
    }
    const bool wasBusy = m_busy;
    setBusy(false);
    setSearching(false);
    setFraction(std::nullopt);
    setReady(false);
    setDownloadingModel(false);
    setStatus(QStringLiteral("Search paused"));
    auto work = std::make_shared<Work>();
    m_task = work;
    pauseBody(work, task, search);
    if (wasBusy)
        emit refreshEnded();
}

QCoro::Task<> MeetingSearch::pauseBody(std::shared_ptr<Work> work, std::optional<QFuture<void>> task,
                                       std::optional<QFuture<void>> search)
{
    if (task)
        co_await *task;
    if (search)
        co_await *search;
    // Frees the embedding model on the index's own worker, after any work still running there.
    SearchIndex* index = m_index.get();
    const auto unload = [index] { index->embedder().unload(); };
    QFuture<void> unloading = QtConcurrent::run(&m_worker, unload);
    co_await unloading;
    work->finish();
}

// --- Query ---------------------------------------------------------------------------------------------------

void MeetingSearch::find()
{
    if (m_searchTask)
        m_searchTask->stop->store(true);
    if (!m_ready || m_query.trimmed().isEmpty()) {
        setHits({});
        setSearching(false);
        return;
    }
    setSearching(true);
    auto work = std::make_shared<Work>();
    m_searchTask = work;
    SearchShowing showing = m_showing;
    showing.scope = m_scopeKey;
    searchBody(work, m_query, m_kind, m_semantic, m_scopeKey, std::move(showing));
}

QCoro::Task<> MeetingSearch::searchBody(std::shared_ptr<Work> work, QString query, SearchKind kind, bool semantic,
                                        std::optional<QString> scope, SearchShowing showing)
{
    QPointer<MeetingSearch> self(this);
    co_await QCoro::sleepFor(m_options.debounce);
    if (!self || work->stop->load()) {
        work->finish();
        co_return;
    }
    ++m_searchesRun;
    SearchIndex* index = m_index.get();
    const SearchIndex::StopFlag stop = work->stop;
    // The rows first, then (when they came before every hit was ranked) the counts: the list shows its rows at
    // once and stays `searching` until the counts are known, so no count is shown before it is true.
    for (const bool rowsFirst : {true, false}) {
        const auto run = [index, query, kind, semantic, stop, showing, rowsFirst]() -> Result<SearchResults> {
            try {
                return {rowsFirst ? index->searchRows(query, kind, semantic, stop, showing)
                                  : index->search(query, kind, semantic, stop, showing),
                        nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        };
        QFuture<Result<SearchResults>> searching = QtConcurrent::run(&m_queries, run);
        Result<SearchResults> found = co_await searching;
        if (!self || stop->load() || isCancelled(found.error)) {
            work->finish();
            co_return;
        }
        if (found.error) {
            setError(QStringLiteral("Search failed. Try again."));
            setSearching(false);
            work->finish();
            co_return;
        }
        if (m_query != query || m_kind != kind) {
            work->finish();
            co_return;
        }
        SearchResults& results = *found.value;
        if (!scope && !m_scopeKey) {
        } else if (scope && m_scopeKey && *scope == *m_scopeKey) {
            for (std::vector<SearchHit>* list : {&results.hits, &results.alongside})
                std::erase_if(*list, [&](const SearchHit& hit) { return hit.source().meetingKey != *scope; });
        } else {
            work->finish();
            co_return;
        }
        const CountedFor countedFor{query, kind, semantic, scope, showing.hidden};
        const bool counted = results.counted;
        if (counted) {
            m_countedFor = countedFor;
        } else if (m_countedFor == countedFor) {
            // The same search with other rows: the counts held are its counts, so the offers that read them stay
            // while the whole ranking makes them again.
            results.results = m_results.results;
            results.strong = m_results.strong;
        } else {
            m_countedFor.reset();
        }
        setResults(std::move(results));
        if (counted)
            break;
    }
    setSearching(false);
    work->finish();
}
