#pragma once
// The meeting library as a flat list of search sources: per meeting its overview, notes, talking points,
// summary, transcript, recording or audio, and each attached file or link. Reads the store, never changes it.
//
// Thread rule: main thread (the store's thread), synchronous.
#include "search/SearchRecords.h"

#include <optional>
#include <vector>

class MeetingStore;
class Meeting;

namespace LibrarySources {
// The snapshot, newest meeting first; the meeting whose key equals `excluding` (the one being recorded) gives
// nothing. Throws EmbeddingGemma2Error when the library could not be opened.
[[nodiscard]] std::vector<SearchSource> searchSources(MeetingStore& store, const std::optional<QString>& excluding);
// The sources of one meeting, in their fixed order.
[[nodiscard]] std::vector<SearchSource> sources(const MeetingStore& store, const Meeting& meeting);
// The summary's searchable text: overview, key points, asks, "owner: task" items and next step, one a line.
[[nodiscard]] QString summaryText(const QString& summaryJSON);
} // namespace LibrarySources
