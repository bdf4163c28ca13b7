/*
 * Puts one MeetingSearch, owned for the object's whole life, behind the search interface the model
 * calls. Questions about its state pass straight through, while a refresh first copies the
 * inherited query fields into it and then runs it over the store given by setStore.
 */
#include "services/LibrarySearch.h"

#include "services/OnDeviceModels.h"
#include "search/MeetingSearch.h"
#include "search/SearchModelStore.h"

LibrarySearch::LibrarySearch() : LibrarySearch(MeetingSearch::Options{}) {}

// The size written here belongs to the whole process, not to this object, so readers of the
// estimate see it once a search has been made.
LibrarySearch::LibrarySearch(MeetingSearch::Options options)
    : m_search(std::make_unique<MeetingSearch>(std::move(options)))
{
    // An empty file list (no pinned files in this build) keeps the default estimate.
    if (const qint64 bytes = SearchModelStore::totalSize(); bytes > 0)
        OnDeviceModels::searchModelBytes = bytes;
}

LibrarySearch::~LibrarySearch() = default;

bool LibrarySearch::ready() const { return m_search->ready(); }

bool LibrarySearch::busy() const { return m_search->busy(); }

void LibrarySearch::handOver()
{
    m_search->setQuery(query);
    // A raw kind that matches no SearchKind searches all kinds.
    m_search->setKind(SearchKinds::fromRawValue(kind).value_or(SearchKind::all));
    m_search->setPeopleMode(peopleMode);
    m_search->setScopeKey(scopeKey);
    m_search->setScopeTitle(scopeTitle);
}

void LibrarySearch::refresh(const std::optional<QString>& activeKey, bool duringCall, bool download)
{
    // The fields go first; otherwise the refresh would run with the query and scope of the
    // previous one.
    handOver();
    m_search->refresh(m_store, activeKey, duringCall, download);
}

bool LibrarySearch::modelInstalled() const { return m_search->installed(); }

bool LibrarySearch::downloadingModel() const { return m_search->downloadingModel(); }

std::optional<double> LibrarySearch::modelFraction() const
{
    return m_search->downloadingModel() ? m_search->fraction() : std::nullopt;
}

void LibrarySearch::pause(bool evenDownload) { m_search->pause(evenDownload); }
