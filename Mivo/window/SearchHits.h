#pragma once
// What the quick panel does with one search hit: the texts of its row (title, subtitle, time or page badge),
// whether it can still be opened, and opening it where its source lives (the recording at the moment its matched
// word was said, an attached picture in Mivo's viewer or a document in the desktop's application for it, else
// the meeting on the source's tab).
//
// Thread rule: main thread only (the store's records live there).
#include "search/SearchRecords.h"

#include <QString>
#include <optional>

class AppModel;

namespace SearchHits {

// The row's first line: a file's or recording's own title (unless the recording is called "Recording"),
// otherwise its meeting's title.
[[nodiscard]] QString title(const SearchPassage& passage);
// The row's second line: the date (day and short month), after the source's title or meeting, and "Sample · "
// before it for the tour's sample meeting.
[[nodiscard]] QString subtitle(const SearchPassage& passage);
// The moment of the hit as minutes and seconds, else its page ("p.3"), else nothing.
[[nodiscard]] std::optional<QString> badge(const SearchPassage& passage);
// Whole seconds as "m:ss"; minutes are not wrapped into hours; negative or not finite counts as 0.
[[nodiscard]] QString clock(double seconds);

// A transcript window's hit moved to its first matched word of the model's query, as the search panel shows it.
[[nodiscard]] SearchHit atMatchedWord(AppModel& model, const SearchHit& hit);
// Why the hit can no longer be opened (its meeting or its file was removed), or nothing.
[[nodiscard]] std::optional<QString> problem(AppModel& model, const SearchHit& hit);
// Opens the hit; a hit whose meeting is gone opens nothing. `meetingOnly` opens the meeting on the source's tab
// even for a file or a moment of the recording.
void open(AppModel& model, const SearchHit& hit, bool meetingOnly);

} // namespace SearchHits
