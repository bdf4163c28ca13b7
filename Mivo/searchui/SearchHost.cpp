#include "searchui/SearchHost.h"

#include "library/MeetingStore.h"
#include "library/Models.h"
#include "searchui/SearchRow.h"

SearchHit SearchHost::atMatchedWord(const SearchHit& hit, const QStringList& terms) const
{
    const SearchPassage& passage = hit.passage();
    if (passage.source.kind != SearchKind::transcript || terms.isEmpty())
        return hit;
    MeetingStore* library = store();
    Meeting* meeting = library ? library->fetch(passage.source.meetingKey) : nullptr;
    if (!meeting || meeting->isDeleted())
        return hit;
    const auto at = SearchRow::moment(passage, terms, transcript(meeting));
    if (!at || at == passage.seconds)
        return hit;
    SearchPassage moved = passage;
    moved.seconds = at;
    return SearchHit(std::move(moved), hit.score);
}
