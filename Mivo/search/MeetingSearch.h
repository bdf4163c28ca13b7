#pragma once
#include <exception>
// The one search controller of the application: keeps the on-device index up to date with the meeting library,
// stops indexing while a call runs, downloads the search model when allowed, runs debounced queries, and
// publishes status, progress, readiness, counts and results.
//
// Usage (main thread):
//     MeetingSearch search;                                   // nothing runs yet
//     search.refresh(&store, activeKey, duringCall, download); // returns at once; the work runs in a task
//     search.setQuery(u"budget"_s); search.find();            // hits arrive ~0.22 s later
//     search.pause(/*evenDownload*/ true);                    // during a call
//
// Thread rule: main thread only. The index works on its own serial worker and queries on another; their reports
// come back to the main thread, where a generation counter drops those of older work.
#include "search/SearchIndex.h"
#include "search/SearchRecords.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class MeetingStore;

class MeetingSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString scopeKey READ scopeKeyText NOTIFY scopeChanged)
    Q_PROPERTY(QString scopeTitle READ scopeTitleText NOTIFY scopeChanged)
    Q_PROPERTY(bool peopleMode READ peopleMode WRITE setPeopleMode NOTIFY peopleModeChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(double fraction READ fractionValue NOTIFY fractionChanged)
    Q_PROPERTY(bool hasFraction READ hasFraction NOTIFY fractionChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool semantic READ semantic NOTIFY semanticChanged)
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)
    Q_PROPERTY(bool downloadingModel READ downloadingModel NOTIFY downloadingModelChanged)
    Q_PROPERTY(int warningCount READ warningCount NOTIFY countsChanged)
    Q_PROPERTY(int passageCount READ passageCount NOTIFY countsChanged)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY hitsChanged)

public:
    struct Options {
        // The index file; empty: "index-v1.plist" in SearchModelStore::root().
        QString cache;
        // The embedding model's folder; empty: SearchModelStore::directory().
        QString modelDirectory;
        std::chrono::milliseconds debounce{220};
        // The refresh reads the library on the interface thread in pieces of this many meetings, as many in one
        // turn of the event loop as fit in `libraryTurn` (at least one), so a large library's read does not hold
        // up frames and input.
        int libraryPiece = 100;
        std::chrono::milliseconds libraryTurn{6};
    };
    MeetingSearch();
    explicit MeetingSearch(Options options, QObject* parent = nullptr);
    ~MeetingSearch() override;

    // --- Operations ------------------------------------------------------------------------------------------
    void refresh(MeetingStore* store, const std::optional<QString>& activeKey, bool duringCall, bool download);
    void pause(bool evenDownload);
    Q_INVOKABLE void find();

    // --- State -------------------------------------------------------------------------------------------------
    [[nodiscard]] const QString& query() const { return m_query; }
    void setQuery(const QString& value);
    [[nodiscard]] SearchKind kind() const { return m_kind; }
    void setKind(SearchKind value);
    [[nodiscard]] const std::optional<QString>& scopeKey() const { return m_scopeKey; }
    [[nodiscard]] const std::optional<QString>& scopeTitle() const { return m_scopeTitle; }
    void setScopeKey(const std::optional<QString>& value);
    void setScopeTitle(const std::optional<QString>& value);
    [[nodiscard]] bool peopleMode() const { return m_peopleMode; }
    void setPeopleMode(bool value);
    [[nodiscard]] const std::vector<SearchHit>& hits() const { return m_hits; }
    void setHits(std::vector<SearchHit> value); // every assignment publishes; the list is every hit
    // Whether `hits` is every hit; when not, it is the leading part the list's rows need, and the counts below
    // are those of every hit.
    [[nodiscard]] bool hitsComplete() const { return m_results.complete; }
    // Whether `hits` are the leading rows of a search whose counts are still being made (they read 0 meanwhile;
    // `searching` stays true until they come).
    [[nodiscard]] bool countsPending() const { return !m_results.counted; }
    [[nodiscard]] size_t resultCount() const { return m_results.results; }
    [[nodiscard]] size_t strongCount() const { return m_results.strong; }
    // When `hits` is not complete: the other hits of its meetings, in rank order.
    [[nodiscard]] const std::vector<SearchHit>& alongside() const { return m_results.alongside; }
    // Publishes a search's results: its hits and counts (every assignment publishes).
    void setResults(SearchResults value);
    // The rules of the list the hits feed, taken by the next `find` (by default every hit, nothing counted).
    [[nodiscard]] const SearchShowing& showing() const { return m_showing; }
    void setShowing(const SearchShowing& value);
    [[nodiscard]] const QString& status() const { return m_status; }
    void setStatus(const QString& value);
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& value);
    [[nodiscard]] const std::optional<double>& fraction() const { return m_fraction; }
    void setFraction(const std::optional<double>& value);
    [[nodiscard]] bool busy() const { return m_busy; }
    void setBusy(bool value);
    [[nodiscard]] bool searching() const { return m_searching; }
    void setSearching(bool value);
    [[nodiscard]] bool ready() const { return m_ready; }
    void setReady(bool value);
    [[nodiscard]] bool semantic() const { return m_semantic; }
    void setSemantic(bool value);
    [[nodiscard]] bool installed() const { return m_installed; }
    void setInstalled(bool value);
    [[nodiscard]] bool downloadingModel() const { return m_downloadingModel; }
    void setDownloadingModel(bool value);
    [[nodiscard]] int warningCount() const { return m_warningCount; }
    [[nodiscard]] int passageCount() const { return m_passageCount; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] SearchIndex& index() { return *m_index; }

    // QML's forms of the optional values.
    [[nodiscard]] QString scopeKeyText() const { return m_scopeKey.value_or(QString()); }
    [[nodiscard]] QString scopeTitleText() const { return m_scopeTitle.value_or(QString()); }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    [[nodiscard]] double fractionValue() const { return m_fraction.value_or(0); }
    [[nodiscard]] bool hasFraction() const { return m_fraction.has_value(); }
    [[nodiscard]] int hitCount() const { return int(m_hits.size()); }

    // How many searches ran to the index (tests of the debounce).
    [[nodiscard]] int searchesRun() const { return m_searchesRun; }

signals:
    void queryChanged();
    void kindChanged();
    void scopeChanged();
    void peopleModeChanged();
    void hitsChanged();
    void statusChanged();
    void errorChanged();
    void fractionChanged();
    void busyChanged();
    void searchingChanged();
    void readyChanged();
    void semanticChanged();
    void installedChanged();
    void downloadingModelChanged();
    void countsChanged();
    // A refresh ended (completed, failed or paused); tests and the bench wait for it.
    void refreshEnded();
    // The search model's download failed (not paused): `error` is what it threw (a NetworkError when the
    // connection failed), for whoever set the download going to wait for the network or try again.
    void modelDownloadFailed(const std::exception_ptr& error);

private:
    // One unit of work: its stop flag and a future that finishes when it has ended.
    struct Work {
        SearchIndex::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
        QFuture<void> done;
        Work() { done = promise->future(); promise->start(); }
        void finish() { promise->finish(); }
    };
    QCoro::Task<> refreshBody(int generation, std::shared_ptr<Work> work, std::optional<QFuture<void>> previous,
                              QPointer<MeetingStore> store, std::optional<QString> activeKey, bool download);
    QCoro::Task<> pauseBody(std::shared_ptr<Work> work, std::optional<QFuture<void>> task,
                            std::optional<QFuture<void>> search);
    QCoro::Task<> searchBody(std::shared_ptr<Work> work, QString query, SearchKind kind, bool semantic,
                             std::optional<QString> scope, SearchShowing showing);
    void indexProgress(int generation, int done, int total);
    void failRefresh(int generation, bool cancelled, const QString& message);

    Options m_options;
    QString m_query;
    SearchKind m_kind = SearchKind::all;
    std::optional<QString> m_scopeKey;
    std::optional<QString> m_scopeTitle;
    bool m_peopleMode = false;
    std::vector<SearchHit> m_hits;
    SearchResults m_results; // the counts and completeness of `m_hits` (its own `hits` unused)
    // What the held counts were made for: a search that differs only in the rows it shows (Show more, the weaker
    // rows) has the same counts, which its rows carry while its own are made.
    struct CountedFor {
        QString query;
        SearchKind kind = SearchKind::all;
        bool semantic = false;
        std::optional<QString> scope;
        QSet<QString> hidden;
        bool operator==(const CountedFor&) const = default;
    };
    std::optional<CountedFor> m_countedFor;
    SearchShowing m_showing;
    QString m_status;
    std::optional<QString> m_error;
    std::optional<double> m_fraction;
    bool m_busy = false;
    bool m_searching = false;
    bool m_ready = false;
    bool m_semantic = false;
    bool m_installed = false;
    bool m_downloadingModel = false;
    int m_warningCount = 0;
    int m_passageCount = 0;

    std::unique_ptr<SearchIndex> m_index;
    QThreadPool m_worker;  // the index's serial executor: refreshes and the model download
    QThreadPool m_queries; // queries, beside a running refresh
    std::shared_ptr<Work> m_task;
    std::shared_ptr<Work> m_searchTask;
    int m_generation = 0;
    int m_searchesRun = 0;
    int m_foundAt = 0; // the progress at which the running refresh last ran the query again
};
