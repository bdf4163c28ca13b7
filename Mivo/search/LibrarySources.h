#pragma once
// The meeting library as a flat list of search sources: per meeting its overview, notes, talking points,
// summary, transcript, recording or audio, and each attached file or link. Reads the store, never changes it.
//
// Thread rule: the store's reads on the main thread (the store's thread); `sourcesOf` on any thread, from what
// those reads copied, so a library of thousands is turned into sources off the interface thread.
#include "search/SearchIndex.h"
#include "search/SearchRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

class MeetingStore;
class Meeting;

namespace LibrarySources {
// One meeting as its sources need it: plain values copied from the record, which the main thread may change or
// delete while the copy is turned into sources elsewhere.
struct MeetingFacts {
    QString key;
    QString title;
    QDateTime date; // the start, else the creation
    QString people; // "name e-mail" of each participant, ", " between them
    QString notes;
    QString script;
    std::optional<QString> summaryJSON;
    std::optional<QString> transcript; // the paths of the files in the media folder
    std::optional<QString> video;
    bool hasAudio = false;
    struct File {
        QString suffix; // the resource's id text
        QUuid id;
        SearchKind kind = SearchKind::document;
        QString name;
        QString text;            // a link's address; empty for a file
        std::optional<QUrl> url; // a file's place; none for a link
    };
    std::vector<File> files; // the resources not deleted, in the meeting's order
};

// The library's meetings, newest first, read on the store's thread; the meeting whose key equals `excluding`
// (the one being recorded) and deleted ones are left out. Throws EmbeddingGemma2Error when the library could not
// be opened.
[[nodiscard]] std::vector<MeetingFacts> readLibrary(MeetingStore& store, const std::optional<QString>& excluding);
// The sources of the read meetings in their order, each meeting's in its fixed order. Any thread. A set `stop`
// throws Cancelled (checked now and then), so a stopped refresh never hands on part of the library.
[[nodiscard]] std::vector<SearchSource> sourcesOf(const std::vector<MeetingFacts>& meetings,
                                                  const SearchIndex::StopFlag& stop = nullptr);
// Both at once, on the store's thread: the snapshot, newest meeting first.
[[nodiscard]] std::vector<SearchSource> searchSources(MeetingStore& store, const std::optional<QString>& excluding);
// The sources of one meeting, in their fixed order (the store's thread).
[[nodiscard]] std::vector<SearchSource> sources(const MeetingStore& store, const Meeting& meeting);
// The summary's searchable text: overview, key points, asks, "owner: task" items and next step, one a line.
[[nodiscard]] QString summaryText(const QString& summaryJSON);
} // namespace LibrarySources
