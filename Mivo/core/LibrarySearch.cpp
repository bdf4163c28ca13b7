#include "core/LibrarySearch.h"

#include "search/MeetingSearch.h"

LibrarySearch::LibrarySearch() : m_search(std::make_unique<MeetingSearch>()) {}

LibrarySearch::~LibrarySearch() = default;

bool LibrarySearch::ready() const { return m_search->ready(); }

bool LibrarySearch::busy() const { return m_search->busy(); }

void LibrarySearch::handOver()
{
    m_search->setQuery(query);
    m_search->setKind(SearchKinds::fromRawValue(kind).value_or(SearchKind::all));
    m_search->setPeopleMode(peopleMode);
    m_search->setScopeKey(scopeKey);
    m_search->setScopeTitle(scopeTitle);
}

void LibrarySearch::refresh(const std::optional<QString>& activeKey, bool duringCall, bool download)
{
    handOver();
    m_search->refresh(m_store, activeKey, duringCall, download);
}
