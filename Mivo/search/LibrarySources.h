#pragma once
// The meeting library as a flat list of search sources: per meeting its overview, notes, talking points,
// summary, transcript, recording or audio, and each attached file or link. Reads the store, never changes it.
//
// Thread rule: the store's reads on the main thread (the store's thread); `sourcesOf` on any thread, from what
// those reads copied, so a library of thousands is turned into sources off the interface thread.
#include "library/MeetingStore.h"
#include "search/SearchIndex.h"
#include "search/SearchRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>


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
// be opened or not read whole (a fetch of its meetings, people or resources failed on the way).
[[nodiscard]] std::vector<MeetingFacts> readLibrary(MeetingStore& store, const std::optional<QString>& excluding);
// The same read a piece at a time, so the store's thread can take its turns of the event loop between pieces at a
// library of thousands: the whole read equals readLibrary's when nothing changed meanwhile. A meeting added,
// deleted or renamed between two pieces is read as it was when its piece was read, or (added before the place
// reached) not at all: never twice. Whoever reads in pieces reads again after a change. The store's thread.
class LibraryRead {
public:
    explicit LibraryRead(std::optional<QString> excluding, int piece = 100);
    // Reads the next piece into the facts; false once the library is read whole. Throws EmbeddingGemma2Error when
    // the library could not be opened or the piece not read whole (then the facts are no library: read again).
    bool next(MeetingStore& store);
    // The facts read so far, newest meeting first; taken, so they are the caller's alone.
    [[nodiscard]] std::vector<MeetingFacts> take() { return std::move(m_facts); }
    [[nodiscard]] std::size_t size() const { return m_facts.size(); }

private:
    std::optional<QString> m_excluding;
    int m_piece;
    std::optional<MeetingStore::LibraryPlace> m_place;
    bool m_done = false;
    std::vector<MeetingFacts> m_facts;
};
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
