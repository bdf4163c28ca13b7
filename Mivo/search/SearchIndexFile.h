#pragma once
// The index file: the sources of the index with their passages and the postings of their words, kept so the next
// launch starts from them, and read while searching (a hit's passage record, a term's postings) so that only the
// columns ranking reads for every passage stay in memory.
//
// Layout (little-endian): a header of 4096 bytes (magic, format version, model revision and two commit records),
// then segments appended one after another. A segment is a magic, its kind, the sizes of its head and its tail,
// the head, the tail, and a CRC-32 of the head. The commit record with the higher generation whose own check holds
// names the file's committed length; bytes after it are a write that was cut off and are never read. A committed
// length beyond the file's end, a segment that does not fit in it, or a head whose check fails: the file reads as
// nothing. Opening the file reads the header and the heads only (what memory keeps); the tails, nearly all of the
// file, are read a record or a list at a time as queries need them, and each record and list carries a CRC-32 of
// its own that is tested when it is read (a damaged record reads as no passage, a damaged list as no serials).
// Segments:
// - sources: entries (a source id and its stored state, or the id alone when the source was removed), the
//   columns of their passages in the head, the passages' records (their check, the id past the block's shared
//   prefix, text, seconds, page, visual, and for a timed transcript window the own 32-bit hashes of its content
//   words) in the tail.
//   Passages are numbered in file order (serials); an entry replaces the earlier entries of its id.
// - postings: for each word of the passages with serials [begin, end), its folded text and where its list of
//   serials lies with the list's check (the head), the lists as gaps in 7-bit groups (the tail). A postings segment supersedes the
//   earlier ones whose serials lie within its own; several small ones are merged into one as they pile up.
//
// Every write lays its sources out newest first (by their newest passage), and a refresh cuts the newest first:
// the first serials of a run, and so the first bytes of its lists, are those of its newest passages, which the
// rows of a search read before any other.
//
// Writes append: the sources cut since the last write, tombstones of the removed ones and their postings, then
// the file is synced and the other commit record is written and synced. When most of the file is no longer
// used, or it does not read, a whole new file is written beside it and moved into place; so is it at a refresh's
// last write when a twentieth of it is no longer used (mostly postings that merges superseded during a long cut:
// at 10,000 meetings a tenth is some 200 MB, which a user keeps on disk for nothing until the next whole file).
// When no entry was replaced or removed and the sources lie newest first, that new file is the sources segments copied as they are (their
// offsets are their own) and one run of the live postings' lists joined, so nothing is decoded again.
//
// Thread rule: a SearchIndexFile is used by one thread at a time (the index's thread or its writer, which take
// turns under the index's own rule). PassageStore and PostingRun are immutable once made and are read from any
// thread.
#include "base/MivoError.h"
#include "search/SearchIndex.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An open index file read by position (never mapped, so reading a passage adds nothing to the process's memory
// but the passage). Any thread.
class PassageStore {
public:
    // The file at `path` opened for reading; null when it cannot be opened.
    static std::shared_ptr<PassageStore> open(const QString& path);
    ~PassageStore();
    PassageStore(const PassageStore&) = delete;
    PassageStore& operator=(const PassageStore&) = delete;
    // Reads `size` bytes at `at`; false when the file holds fewer.
    bool read(uint64_t at, size_t size, char* out) const;
    // The file's size now; nothing when it cannot be asked.
    [[nodiscard]] std::optional<uint64_t> size() const;
    [[nodiscard]] uint64_t fileNumber() const { return m_fileNumber; }

private:
    explicit PassageStore(int fd, uint64_t fileNumber) : m_fd(fd), m_fileNumber(fileNumber) {}
    int m_fd = -1;
    uint64_t m_fileNumber = 0;
};

// The postings of one postings segment: for every word of its passages, its list of serials. Any thread.
struct PostingRun {
    struct Word {
        SearchWords::Id id;
        uint32_t count; // serials in the list
        uint64_t at;    // the list's first byte in the file
        uint32_t bytes;
        uint32_t check; // CRC-32 of the list's bytes, tested at every read
    };
    std::shared_ptr<const PassageStore> store;
    uint32_t begin = 0; // serials [begin, end)
    uint32_t end = 0;
    int level = 0;         // how many merges made it (a whole file's postings: the highest)
    uint64_t segmentAt = 0; // the segment's place and size in the file
    uint64_t segmentBytes = 0;
    std::vector<Word> words; // by id

    [[nodiscard]] const Word* find(SearchWords::Id id) const;
    // Appends the serials of a word to `out` (ascending); false when its bytes do not read, fail their check or do
    // not decode to serials within [begin, end).
    bool serials(const Word& word, std::vector<uint32_t>& out) const { return serials(word, out, end); }
    // The same, keeping only the serials below `below`; the list is read, checked and decoded whole all the same, so
    // it reads or not as it does for the call above.
    bool serials(const Word& word, std::vector<uint32_t>& out, uint32_t below) const;
};

// What ranking reads of a cold block's record without making its passage. Any thread.
namespace PassageRecords {
// The bytes of each content word hash a timed window's record ends with (the hashes are 32-bit values).
inline constexpr size_t windowHashBytes = 4;
// The `count` hashes a record's bytes end with, widened and appended to `out`; false when it is shorter.
bool endHashes(std::string_view record, size_t count, std::vector<uint64_t>& out);
// The UTF-8 bytes of a record's text (`text` views them in `record`); false when the record does not decode.
bool text(std::string_view record, std::string_view& text);
// The records of a list of candidates read a span at a time: the candidates of one block come in file order and
// mostly close together, so one read serves the records of many (each read is a system call). One thread.
class Spans {
public:
    // The bytes of candidate `index`'s record (its block cold), valid until the next call; false when they do not
    // read. A span reaches over the following candidates of the same block in [index, end) while they lie close.
    bool record(const std::vector<RankCandidate>& candidates, size_t index, size_t end, std::string_view& out);

private:
    const PassageBlock* m_block = nullptr;
    uint64_t m_from = 0; // the span held, as offsets of the block's records
    uint64_t m_to = 0;
    std::unique_ptr<char[]> m_buffer; // m_room bytes, those of the span [m_from, m_to) at its start
    size_t m_room = 0;
};
// The own hashes of the content words of timed transcript window i (sorted, as SearchWords::contentHashes gives
// them), appended to `out`; false when they do not read.
bool contentHashes(const PassageBlock& block, size_t i, std::vector<uint64_t>& out);
// Every record of the block in one read, into `out`; false when they do not read.
bool all(const PassageBlock& block, std::string& out);
// contentHashes from the block's records as `all` read them.
bool contentHashes(const PassageBlock& block, size_t i, std::string_view records, std::vector<uint64_t>& out);
// The content hashes of the timed windows `indices` (ascending) of a cold block, read a span at a time (windows
// close in the file share one read, as Spans does): each window's hashes are appended to `out`, and `ends[k]` is
// where window k's end in `out`. A window whose bytes do not read appends nothing and is marked 0 in `read`.
void contentHashes(const PassageBlock& block, const std::vector<uint32_t>& indices, std::vector<uint64_t>& out,
                   std::vector<size_t>& ends, std::vector<uint8_t>& read);
} // namespace PassageRecords

class QSaveFile;

// A write met bytes of the file itself that no longer read as they were written (a list or record damaged since
// the file was opened, which searching reads as empty): no file can be made of its sources, only of them cut again.
class IndexFileDamaged : public MivoError {
public:
    using MivoError::MivoError;
};

class SearchIndexFile {
public:
    using Sources = std::map<QString, SearchIndex::IndexedSearchSource>;
    // The cold blocks a write made, by source id: each has the content number of the block it was made from.
    using Written = std::vector<std::pair<QString, PassageBlockRef>>;

    // `settledSlack`: the unused bytes a refresh's last write leaves in place (more, and a twentieth of the file
    // or more, and it writes a whole new file).
    explicit SearchIndexFile(QString path, uint64_t settledSlack = uint64_t(8) << 20);

    // Reads the file. Its sources as cold blocks, or nothing when it does not read; either way this object then
    // knows what the file holds (nothing: the next write makes a whole new file). A file of the version before
    // reads as it is (its sources lie in the order of their ids), and the next write makes a whole new file of it
    // in this version's order, its records and vectors copied as they are.
    std::optional<Sources> load();
    // Whether the file read is of the version before (its next write converts it).
    [[nodiscard]] bool earlier() const { return m_state.earlier; }
    // Brings the file to `sources`. `settled`: the last write of a refresh, which makes a whole new file when much
    // of the file is no longer used. Throws MivoError; the file then holds what it held before.
    Written write(const Sources& sources, bool settled = false);
    // A whole new file of `sources`; `progress` (when given) hears of each source written, of how many.
    // Throws IndexFileDamaged when a source's cold block no longer reads, MivoError when the file cannot be made,
    // LlamaModel::Cancelled once `stop` is set (checked between sources and runs; the file stays as it was).
    Written rewrite(const Sources& sources, const SearchIndex::Progress& progress = {},
                    const SearchIndex::StopFlag& stop = {});
    // Removes the file and forgets what it held (a damaged file: its sources are cut again); the blocks read from
    // it stay readable while they are held.
    void forget();

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    // A source the file holds: its cold block (which knows its content number, its first serial and its passages'
    // count) and its share of the file's bytes.
    struct Entry {
        uint64_t bytes = 0;
        PassageBlockRef block;
    };
    struct State {
        bool valid = false;
        uint64_t length = 0; // committed
        uint64_t generation = 0;
        uint32_t serialEnd = 0;
        std::shared_ptr<const PassageStore> store;
        std::map<QString, Entry> entries;
        std::vector<std::shared_ptr<const PostingRun>> runs; // live, by serial
        uint64_t liveBytes = 0;
        // The sources segments (place and size), in file order, and whether every entry they hold is live (no
        // entry was replaced or removed): the unused bytes are then superseded postings alone.
        std::vector<std::pair<uint64_t, uint64_t>> sourceSegments;
        bool onlyPostingsUnused = true;
        bool earlier = false; // a file of the version before
    };
    Written append(const Sources& sources, const std::vector<QString>& changed, const std::vector<QString>& removed);
    // A whole new file of the sources segments as they are and one run of all their postings (only while
    // onlyPostingsUnused holds and `sources` is what the file holds).
    Written compact(const Sources& sources);
    // Whether the file's sources lie newest first (a refresh that added newer sources after older ones leaves
    // them out of that order; only a whole new file of its own order, not a compaction, brings them back).
    [[nodiscard]] bool newestFirstInFile() const;
    // Names the `length` bytes written to `file` in its header, moves it into place and reads it back.
    Written commitWhole(QSaveFile& file, uint64_t length, const Sources& sources);

    QString m_path;
    uint64_t m_settledSlack;
    State m_state;
};
