#include "window/SearchHits.h"

#include "core/AppModel.h"
#include "core/AppSearchHost.h"
#include "searchui/SearchRow.h"

// The quick panel shares the search interface's row texts and its opening rules.
namespace SearchHits {

QString title(const SearchPassage& passage) { return SearchRow::title(passage); }

QString subtitle(const SearchPassage& passage) { return SearchResultRow::subtitle(passage); }

std::optional<QString> badge(const SearchPassage& passage) { return SearchResultRow::badge(passage); }

QString clock(double seconds) { return SearchRow::clock(seconds); }

SearchHit atMatchedWord(AppModel& model, const SearchHit& hit)
{
    SearchHost* host = model.searchHost();
    return host ? host->atMatchedWord(hit, SearchRow::terms(model.search().query)) : hit;
}

std::optional<QString> problem(AppModel& model, const SearchHit& hit) { return AppSearchHost::problem(model, hit); }

void open(AppModel& model, const SearchHit& hit, bool meetingOnly) { AppSearchHost::open(model, hit, meetingOnly); }

} // namespace SearchHits
