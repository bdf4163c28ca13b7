#pragma once
// The on-device index of the meeting library: for every searchable source the passages cut from it (with text
// embeddings in meaning mode), the flat list that queries run over, and the index file that lets the next launch
// start from the saved passages. It brings itself up to date from a library snapshot: unchanged sources (by
// fingerprint) are kept, removed ones dropped, new or changed ones cut again. Once written, a source's passages
// stay in the file (SearchIndexFile.h): memory holds what ranking reads of every passage, a query's candidates
// come from the postings of its terms, and a hit's text is read from the file when it is needed.
//
// Usage (off the main thread; the search controller runs `prepare` on the index's worker and queries on its own):
//     SearchIndex index(SearchModelStore::root() + "/index-v1.plist");
//     SearchIndexState state = index.prepare(sources, /*semantic*/ false, progress, stop);
//     std::vector<SearchHit> hits = index.search(u"budget"_s, SearchKind::all, false, stop);
//
// Thread rule: `prepare`, `persist` and `extract` run on one thread at a time (the index's serial worker).
// `search` may run on any other thread at the same time: it reads the last published passages, which are
// swapped whole under a lock, never changed in place. Stop flags may be set from any thread; work that sees a
// set flag throws Cancelled. The periodic writes of the index file during `prepare` run on the index's own
// writer thread from a snapshot; `prepare` returns only once the writer is idle. The blocks a write made in place
// of the ones it wrote are taken by `prepare` on its own thread and published like any other. A published block
// reads its file from any thread; the file only grows while it is open (a whole new file takes another inode).
#include "search/PassageColumn.h"
#include "search/SearchEmbedder.h"
#include "search/SearchRecords.h"
#include "search/VectorCodes.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct SearchIndexState {
    int passageCount = 0; // passages after the refresh, placeholders included
    int warningCount = 0; // sources whose content could not be read or embedded
    bool operator==(const SearchIndexState&) const = default;
};

// Word ids: one number for each distinct word (by its hash), the same in every block of the process, so blocks
// keep 32-bit ids instead of 64-bit hashes. Any thread.
namespace SearchWords {
using Id = uint32_t;
inline constexpr Id none = ~Id(0); // a word no block holds
// The ids of word hashes, new words numbered as they come; `text(i)` gives the folded text of word i (asked
// only for words not seen before, so the index file can name them).
[[nodiscard]] std::vector<Id> intern(const std::vector<size_t>& hashes, const std::function<QString(size_t)>& text = {});
// The id of a word hash, or `none` when no block was ever made with it.
[[nodiscard]] Id find(size_t hash);
// The folded text of a word id (empty for an id interned without its text).
[[nodiscard]] QString text(Id id);
// The sorted, distinct ids of a text's words that are not stop words (the near-duplicate test's words), appended.
void contentWords(const QString& text, std::vector<Id>& out);
// The same words as their own 32-bit hashes (of their folded text; the same in every process), sorted and
// distinct, appended: what a cold block's windows compare, with no word looked up.
void contentHashes(const QString& text, std::vector<uint64_t>& out);
} // namespace SearchWords

class PassageStore;
struct PostingRun;

// The passages of one source with what ranking needs of each, computed once when the block is made: the ids
// of the words of its document text (meeting title, people, title and text), its text's length, its date, kind
// and flags. Per-passage ids sit in one flat array per block (passage i's run is [start[i], start[i + 1])), so
// a block costs a few allocations whatever its size.
//
// A block is warm or cold. A warm block (made from passages) holds them and their word ids in memory. A cold
// block (read from the index file, or written to it) holds only the columns below that ranking reads for every
// candidate; its passages' records stay in the file and are read for the hits alone, and its words are found
// through the postings of its file (`run`).
struct PassageBlock : SearchPassageReader, std::enable_shared_from_this<PassageBlock> {
    std::vector<SearchPassage> passages; // warm blocks only
    PassageColumn<SearchWords::Id> words; // warm: per passage, its sorted document word ids
    PassageColumn<uint32_t> wordStart;   // warm: passages.size() + 1 offsets into `words`
    // Warm, per passage, for timed transcript windows only: the sorted ids of its text's words that are not stop
    // words (the near-duplicate test); an empty run for every other passage. Cold blocks keep only the offsets
    // (so the counts) and make the words from the texts of the hits that need them.
    PassageColumn<SearchWords::Id> contentWords;
    // size() + 1 offsets into `contentWords`; empty when no passage has content words (a block without timed
    // windows).
    NarrowColumn contentStart;
    // Warm: the same words as their own 32-bit hashes, sorted and distinct (SearchWords::contentHashes of the
    // window's text), which the index file keeps at the end of each window's record; size() + 1 offsets.
    PassageColumn<uint32_t> contentHashes;
    PassageColumn<uint32_t> contentHashStart;
    NarrowColumn lengths;                 // per passage, its text's user-perceived characters (the tie-break)
    PassageColumn<qint64> dates;          // per passage, its source's date as a sort key (invalid: lowest)
    PassageColumn<SearchKind> kinds;      // per passage, its source's kind
    PassageColumn<double> times;          // per passage, its seconds (0 when it has none; empty when all are 0)
    PassageColumn<uint8_t> flags;         // per passage, the PassageBlock::Flag bits
    // Per passage, which of the block's distinct source ids it carries (numbered by first appearance), and its
    // id's place among the block's ids in code point order (equal ids share a place): ties between passages of
    // one block are told apart without reading their texts.
    PassageColumn<uint32_t> sourceOf;
    NarrowColumn idRank;
    // A cold block of one source keeps its kind and date once, and no source numbers (all 0): `kinds`, `dates`
    // and `sourceOf` are then empty. Read them through kindOf, dateOf and sourceNumberOf.
    SearchKind sharedKind = SearchKind::meeting;
    // How many leading UTF-16 units every passage's id shares with the others' (the whole id for one passage),
    // and those units. (The block's 32-bit numbers sit in pairs, so a block of some 370 bytes, one for each of
    // 30,000 sources at 10,000 meetings, spends none of them on padding.)
    uint32_t idPrefix = 0;
    qint64 sharedDate = 0;
    QString prefixText;
    // Per passage, a 128-bit summary of its content words (one bit for each, from a hash of the word's folded
    // text that every process computes alike): a word of one passage whose bit the other lacks is a word the other
    // lacks, which rules most pairs out of the near-duplicate test. Empty when every summary is 0 (no passage has
    // content words).
    PassageColumn<std::array<uint64_t, 2>> contentBits;
    // Compact copies of the passages' vectors (8-bit codes in one buffer, in passage order), which ranking reads
    // in place of the floats to rule out passages whose similarity cannot reach a threshold. `vectorCodes` holds
    // two entries per passage (its text vector, then its picture vector), or none when no passage has a vector.
    PassageColumn<int8_t> codes;
    PassageColumn<VectorCodes::Code> vectorCodes;
    // Cold blocks: the passages' vectors (two per passage, text then picture; empty when none has one), the
    // distinct sources of the passages (passage i carries sources[sourceIndex[i]], or sources[0] when
    // `sourceIndex` is empty), the file and where each passage's record lies in it, and the postings that hold
    // its passages, which are numbered from `serialBase` in the file.
    std::vector<SearchVector> vectors;
    std::vector<SearchSource> sources;
    PassageColumn<uint32_t> sourceIndex;
    std::shared_ptr<const PassageStore> store;
    std::shared_ptr<const PostingRun> run;
    uint64_t recordsAt = 0;
    // A cold block read from the file whose one source has an address (a transcript's, a recording's, a file's)
    // leaves that address in the file: `sources` holds the source without it, and this is where the source's
    // bytes lie in the file (0: every source is whole in memory). A passage read from the file comes with it.
    // (An address costs some 370 bytes on the heap, for one source in three at 10,000 meetings.)
    uint64_t addressAt = 0;
    PassageColumn<uint32_t> recordStart; // size() + 1 offsets from `recordsAt`
    uint32_t serialBase = 0;
    uint32_t count = 0; // passages
    // The same number for blocks of the same passages (a warm block and the cold copies made of it).
    uint64_t content = 0;

    enum Flag : uint8_t { visual = 1, asciiDocument = 2, timedTranscript = 4 };

    [[nodiscard]] size_t size() const { return count; }
    [[nodiscard]] bool cold() const { return store != nullptr; }
    [[nodiscard]] SearchKind kindOf(size_t i) const { return kinds.empty() ? sharedKind : kinds[i]; }
    [[nodiscard]] qint64 dateOf(size_t i) const { return dates.empty() ? sharedDate : dates[i]; }
    [[nodiscard]] uint32_t sourceNumberOf(size_t i) const { return sourceOf.empty() ? 0 : sourceOf[i]; }
    [[nodiscard]] double timeOf(size_t i) const { return times.empty() ? 0 : times[i]; }
    [[nodiscard]] std::array<uint64_t, 2> contentBitsOf(size_t i) const
    {
        return contentBits.empty() ? std::array<uint64_t, 2>{0, 0} : contentBits[i];
    }
    // Frees `times` and `contentBits` when they hold nothing but zeros (most blocks of notes, documents and
    // pictures: some 30,000 of 40,000 at 10,000 meetings, two allocations each).
    void dropEmptyColumns();
    [[nodiscard]] const SearchWords::Id* wordsOf(size_t i) const { return words.data() + wordStart[i]; }
    [[nodiscard]] size_t wordCount(size_t i) const { return wordStart[i + 1] - wordStart[i]; }
    [[nodiscard]] const SearchWords::Id* contentWordsOf(size_t i) const
    {
        return contentStart.empty() ? contentWords.data() : contentWords.data() + contentStart[i];
    }
    [[nodiscard]] size_t contentWordCount(size_t i) const
    {
        return contentStart.empty() ? 0 : contentStart[i + 1] - contentStart[i];
    }
    // The codes of passage i's text vector (`picture` false) or picture vector; uncoded when it has none.
    [[nodiscard]] const VectorCodes::Code& codeOf(size_t i, bool picture) const
    {
        static const VectorCodes::Code none;
        const size_t at = 2 * i + (picture ? 1 : 0);
        return at < vectorCodes.size() ? vectorCodes[at] : none;
    }
    [[nodiscard]] const int8_t* codesOf(const VectorCodes::Code& code) const { return codes.data() + code.at; }
    // Passage i's text vector (`picture` false) or picture vector.
    [[nodiscard]] const SearchVector& vectorOf(size_t i, bool picture) const;
    // Source s of `sources` whole: with its address read from the file when it was left there; none when the file
    // no longer reads. Any thread.
    [[nodiscard]] std::optional<SearchSource> storedSource(size_t s) const;
    // Passage i, shared with the block (warm) or read from the file (cold); null when the file no longer reads.
    // Any thread.
    [[nodiscard]] std::shared_ptr<const SearchPassage> passage(size_t i) const;
    // passage(index), or the fallback passage of its source when the file no longer reads.
    [[nodiscard]] std::shared_ptr<const SearchPassage> readPassage(uint32_t index) const override;
    [[nodiscard]] const SearchSource& sourceAt(uint32_t index) const override { return sourceOfPassage(index); }
    [[nodiscard]] bool visualAt(uint32_t index) const override { return (flags[index] & visual) != 0; }
    // The source of passage i (read from the columns: no record is read).
    [[nodiscard]] const SearchSource& sourceOfPassage(size_t i) const
    {
        return cold() ? sources[sourceIndex.empty() ? 0 : sourceIndex[i]] : passages[i].source;
    }
    // Every passage, in order (read from the file for a cold block; empty when it no longer reads).
    [[nodiscard]] std::vector<SearchPassage> materialize() const;
    // Passages that share their source with the one before them share its fields' text too.
    static std::shared_ptr<const PassageBlock> make(std::vector<SearchPassage> passages);
    // A content number no block has yet.
    static uint64_t newContent();
};
using PassageBlockRef = std::shared_ptr<const PassageBlock>;

// A passage as ranking sees it: a block and the passage's position in it.
struct RankCandidate {
    const PassageBlock* block = nullptr;
    uint32_t index = 0;
};

// The rules of the list a user sees of a query's hits, which the search applies while it ranks, so that it
// counts what the list counts without ordering every hit: a meeting's scope, meetings treated as removed, the
// collapse of a note's (and a video's on-screen) hits to its best one, the split of strong hits from weaker ones
// and the number of rows shown.
struct SearchShowing {
    bool everything = true;              // every hit in rank order, nothing counted (the other fields unused)
    std::optional<QString> scope;        // only hits of this meeting
    QSet<QString> hidden;                // meetings whose hits are neither counted nor shown as rows
    int rows = 40;                       // rows shown
    bool weaker = false;                 // weaker hits are shown as rows beside the strong ones
    bool operator==(const SearchShowing&) const = default;

    // A note's hits, and a video's on-screen hits, collapse to the best of their source.
    [[nodiscard]] static bool collapses(SearchKind kind, bool visual)
    {
        return kind == SearchKind::note || (visual && kind == SearchKind::video);
    }
    // The lowest score of a strong hit past the first three, given the best hit's.
    [[nodiscard]] static double strongThreshold(double best) { return std::max(best - 0.15, 0.7); }
};

// A query's hits as a list shows them: the ranked hits (after the near-duplicate drop) from the best on, as many
// as the rows shown need (all of them when `complete`), and the counts over every hit, made by the rules given.
struct SearchResults {
    std::vector<SearchHit> hits;
    bool complete = true;
    // When not complete: the other hits of the meetings the leading hits are of, in rank order (a hit's preview
    // looks among its meeting's hits for related media).
    std::vector<SearchHit> alongside;
    size_t results = 0; // hits the list counts (after the collapse, without hidden meetings, within the scope)
    size_t strong = 0;  // of them, the strong ones
    // False for the leading rows made before every hit was ranked (SearchIndex::leading): `hits` and `alongside`
    // are those of the whole ranking, but `results`, `strong` and `complete` are not yet known (they read 0,
    // 0 and false) and must not be shown.
    bool counted = true;
};

class SearchIndexFile;
class TextRecogniser;
struct SearchView;

// A source's stored fingerprint. SearchSource::fingerprint's 64 lower-case hex digits are kept as the 32 bytes they
// spell (a text of them costs some 180 bytes on the heap, for each of 40,000 sources at 10,000 meetings); any other
// text (of a file written by someone else, or of a test) is kept as it is, on the heap. Equal when their texts are.
// Forty bytes: every stored source has one in its entry of the index's map.
class SourceFingerprint {
public:
    SourceFingerprint() = default;
    SourceFingerprint(const QString& text); // NOLINT: a fingerprint is made from its text wherever one is asked for
    SourceFingerprint(const SourceFingerprint& other) : m_bytes(other.m_bytes), m_other(copied(other.m_other)) {}
    SourceFingerprint(SourceFingerprint&& other) noexcept
        : m_bytes(other.m_bytes), m_other(std::exchange(other.m_other, nullptr))
    {
    }
    SourceFingerprint& operator=(const SourceFingerprint& other)
    {
        if (this != &other) {
            const QString* kept = copied(other.m_other);
            release();
            m_bytes = other.m_bytes;
            m_other = kept;
        }
        return *this;
    }
    SourceFingerprint& operator=(SourceFingerprint&& other) noexcept
    {
        if (this != &other) {
            release();
            m_bytes = other.m_bytes;
            m_other = std::exchange(other.m_other, nullptr);
        }
        return *this;
    }
    ~SourceFingerprint() { release(); }
    [[nodiscard]] QString text() const;
    bool operator==(const SourceFingerprint& other) const;

private:
    // The mark of a text that is m_bytes in hex (never freed).
    static const QString* digits();
    static const QString* copied(const QString* other)
    {
        return other == nullptr || other == digits() ? other : new QString(*other);
    }
    void release()
    {
        if (m_other != digits())
            delete m_other;
        m_other = nullptr;
    }

    std::array<uint8_t, 32> m_bytes{};
    // null: no text; digits(): the text is m_bytes in hex; else the text as it is, owned.
    const QString* m_other = nullptr;
};

class SearchIndex {
public:
    using Progress = std::function<void(int done, int total)>;
    using StopFlag = std::shared_ptr<std::atomic<bool>>;

    // The stored state of one source.
    struct IndexedSearchSource {
        SourceFingerprint fingerprint;
        PassageBlockRef passages;
        bool warning = false;
    };

    // The index file's format: a header with two commit records, then segments appended one after another (the
    // sources written, their postings, the postings of earlier segments merged). Version 5 lays each write's sources
    // out newest first; a file of version 4 is converted when it is opened; other versions read as stale.
    static constexpr int formatVersion = 5;
    // The text of a source that could not be read or embedded.
    static inline const QString unavailableText = QStringLiteral("Content unavailable. Open the source file.");

    // `modelDirectory` empty: the embedder uses SearchModelStore::directory().
    explicit SearchIndex(QString cache, QString modelDirectory = {});
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    [[nodiscard]] const QString& cache() const { return m_cache; }
    [[nodiscard]] SearchEmbedder& embedder() { return m_embedder; }

    // Brings the index up to date with the snapshot; `progress` (called on this thread) gets (done, total) over
    // the sources it cuts (unchanged ones are not counted), first (0, total). Throws the write error of the index file, the embedder's load error in meaning mode, and
    // Cancelled. A source that cannot be cut or embedded gets the fallback passage and counts as a warning.
    SearchIndexState prepare(const std::vector<SearchSource>& sources, bool semantic, const Progress& progress,
                             const StopFlag& stop);
    // Brings the index file up to `indexed`: the sources cut since the last write are appended with their
    // postings and committed atomically (a whole new file replaces it when most of it is no longer used, or when
    // it does not read); owner read and write only, in a private folder. Throws MivoError.
    void persist();
    // A whole new file of a given state of `indexed` (any thread), written beside and moved into place.
    static void write(const QString& cache, const std::map<QString, IndexedSearchSource>& sources);
    // The sources of an index file, as cold blocks that read their passages from it; nothing when it cannot be
    // read or its checks fail, or is of another version or model. Only the columns ranking reads for every
    // passage are kept in memory.
    [[nodiscard]] static std::optional<std::map<QString, IndexedSearchSource>> read(const QString& cache);
    // The ranked hits of a query over the published passages (narrowed by kind; `all` for every kind). In
    // meaning mode the query is embedded unless it is one code-like word. Throws the embedder's error and
    // Cancelled.
    std::vector<SearchHit> search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop);
    // The same search with the rules of the list it feeds: scoring, near-duplicate tests and the records read are
    // those of every hit (the counts are exact), but only the leading hits the rows need are ordered and made.
    SearchResults search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                         const SearchShowing& showing);
    // The leading rows of that search first (SearchIndex::leading): the same hits and alongside, made without
    // ranking every hit where that can be told; the counts then come from `search` with the same arguments.
    SearchResults searchRows(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                             const SearchShowing& showing);
    // Pure ranking of candidates against a query and its vector (empty for keywords only).
    [[nodiscard]] static std::vector<SearchHit> rank(const QString& query, const std::vector<RankCandidate>& passages,
                                                     const std::vector<float>& vector);
    [[nodiscard]] static SearchResults rank(const QString& query, const std::vector<RankCandidate>& passages,
                                            const std::vector<float>& vector, const SearchShowing& showing);
    [[nodiscard]] static SearchResults leading(const QString& query, const std::vector<RankCandidate>& passages,
                                               const std::vector<float>& vector, const SearchShowing& showing);
    // Every passage of the blocks as a candidate, in order; `kind` other than `all` keeps only that kind.
    [[nodiscard]] static std::vector<RankCandidate> candidates(const std::vector<PassageBlockRef>& blocks,
                                                               SearchKind kind = SearchKind::all);
    // The candidates of a keyword query over the published passages, as `search` finds them: the passages that
    // hold the query's terms, from the postings of the index file and the words of the blocks not yet in it,
    // in index order. What ranking needs besides (term weights, counts) comes with them.
    struct KeywordCandidates {
        std::vector<RankCandidate> candidates;
        std::vector<uint64_t> masks; // per candidate, which of the first 64 terms it holds
        size_t total = 0;            // passages of the kind
        std::vector<size_t> counts;  // per term, the passages of the kind that hold it
        bool allVisual = false;      // every passage of the kind is visual
        bool fromBlocks = false;     // `candidates` lists every passage of the kind (meaning search)
        // For each term past the 64th, the places in `candidates` of those that hold it, rising.
        std::vector<std::vector<uint64_t>> beyond;
    };
    [[nodiscard]] KeywordCandidates keywordCandidates(const QString& query, SearchKind kind, bool everyPassage) const;
    [[nodiscard]] static std::vector<SearchHit> rank(const QString& query, const std::vector<SearchPassage>& passages,
                                                     const std::vector<float>& vector);

    // A source cut into passages (text chunks, transcript windows, PDF pages, a picture, video frames). Throws
    // EmbeddingGemma2Error for the conditions users read, the file system's and decoders' errors, Cancelled.
    std::vector<SearchPassage> extract(const SearchSource& source, bool semantic, const StopFlag& stop);

    // --- Helpers with rules of their own ----------------------------------------------------------------------
    // Overlapping chunks of at most `limit` user-perceived characters (overlap min(limit / 4, 120)).
    [[nodiscard]] static std::vector<QString> chunks(const QString& text, int limit);
    // A picture upright and at most 1600 pixels on its long side; none when the file is no readable image.
    [[nodiscard]] static std::optional<QImage> thumbnail(const QString& path);
    // The words of a text: folded (case and diacritics), split at every character that is neither a letter nor
    // a number.
    [[nodiscard]] static std::vector<QString> tokens(const QString& text);
    // The user-perceived characters of a text.
    [[nodiscard]] static qsizetype characters(const QString& text);
    // Whether every code unit of a text is ASCII.
    [[nodiscard]] static bool isAscii(const QString& text);
    // Whether `a` sorts before `b` comparing character by character by Unicode code point (a surrogate pair
    // sorts after every other UTF-16 unit, as its code point does).
    [[nodiscard]] static bool codePointLess(const QString& a, const QString& b);
    // Whether a word is one of the stop words left out of query terms and of the near-duplicate test.
    [[nodiscard]] static bool isStopWord(const QString& word);
    [[nodiscard]] static const QSet<QString>& stopWords();
    // Case and diacritic folding as every comparison here uses it.
    [[nodiscard]] static QString fold(const QString& text);
    // What a passage is embedded as: its meeting title, people and title before its text.
    [[nodiscard]] static QString embeddingText(const SearchPassage& passage);
    // Which passage's vector each passage of one source takes: its own place, or the place of the passage it
    // repeats. A passage whose embedding text is another's takes that one's vector. A timed transcript window
    // most of whose text (by characters, in whole lines) lies in one longer window of the same recording starting
    // within 90 s takes that window's vector: the shorter windows repeat the lines of the longer ones, and
    // ranking shows only one of two such windows anyway. The longest windows come first, so every vector is
    // of a window as cut, never a mixture.
    [[nodiscard]] static std::vector<uint32_t> vectorSharing(const std::vector<SearchPassage>& passages);
    // Sets every passage's text vector: the passages that take their own (vectorSharing) are embedded (as many
    // to a model call as the embedder takes), the others share theirs. Throws the embedder's errors and
    // Cancelled.
    static void embed(std::vector<SearchPassage>& passages, SearchEmbedder& embedder, const StopFlag& stop);
    [[nodiscard]] static SearchPassage fallbackPassage(const SearchSource& source);
    [[nodiscard]] static SearchPassage pendingPassage(const SearchSource& source);

    // The published passages (a snapshot; blocks are shared, never copied).
    [[nodiscard]] std::vector<PassageBlockRef> published() const;
    [[nodiscard]] size_t passageCount() const;
    // How many sources the last `prepare` cut (the others were reused by fingerprint).
    [[nodiscard]] int lastCutCount() const { return m_lastCutCount; }
    // The stored sources (the index's own thread only).
    [[nodiscard]] const std::map<QString, IndexedSearchSource>& indexed() const { return m_indexed; }

    // The ranking of prepared candidates (the keyword candidates' counts in place of counting over the list).
    [[nodiscard]] static std::vector<SearchHit> rank(const QString& query, const KeywordCandidates& prepared,
                                                     const std::vector<float>& vector);
    [[nodiscard]] static SearchResults rank(const QString& query, const KeywordCandidates& prepared,
                                            const std::vector<float>& vector, const SearchShowing& showing);
    // What a ranking read of its candidates' texts from the file, by candidate: 0 not read, 1 read without the
    // query's phrase, 2 read holding it. A later ranking of a longer list that holds those candidates (the
    // whole list after a part of it) takes what is known in place of reading the same records again.
    using PhraseTests = std::vector<uint8_t>;
    // rank(query, prepared, vector, showing), taking the tests `phrases` holds (one per candidate, or empty for
    // none) and adding those it makes.
    [[nodiscard]] static SearchResults rank(const QString& query, const KeywordCandidates& prepared,
                                            const std::vector<float>& vector, const SearchShowing& showing,
                                            PhraseTests* phrases);
    // The tests `known` of the candidates `from` for the candidates `to`, a list that holds `from`'s in the same
    // order (candidates not in `from` are not known).
    [[nodiscard]] static PhraseTests carried(const std::vector<RankCandidate>& from, const PhraseTests& known,
                                             const std::vector<RankCandidate>& to);
    // The hits and alongside of rank(query, prepared, vector, showing), without ranking every hit where the list's
    // rules allow: the candidates are ranked a date at a time from the newest (a source's passages share its
    // date), each source whole, until no candidate not yet ranked can score enough to enter the rows; the
    // result is then not `counted`. Where that cannot be told (a meaning vector, more than 64 terms, every hit
    // needed), it is rank's own result, counted.
    [[nodiscard]] static SearchResults leading(const QString& query, const KeywordCandidates& prepared,
                                               const std::vector<float>& vector, const SearchShowing& showing);
    // leading, giving in `read` (when its rows are not counted) the phrase tests its rankings made of every
    // candidate, one per candidate of `prepared`, for the whole ranking that follows to take.
    [[nodiscard]] static SearchResults leading(const QString& query, const KeywordCandidates& prepared,
                                               const std::vector<float>& vector, const SearchShowing& showing,
                                               PhraseTests* read);

private:
    // extract, watching the running refresh's own flag beside the caller's: set when the refresh ends (a write
    // error, any other failure), it ends the source in hand at its next step (a page, a frame, a line, within a
    // picture's recognition) as a set stop flag does.
    std::vector<SearchPassage> extract(const SearchSource& source, bool semantic, const StopFlag& stop,
                                       const StopFlag& ended);
    // What queries read of the published blocks (made once per published list).
    [[nodiscard]] std::shared_ptr<const SearchView> view() const;
    [[nodiscard]] static KeywordCandidates gather(const SearchView& view, const QString& query, SearchKind kind,
                                                  bool everyPassage);
    // The rows of `leading`, read from the newest candidates only, where the terms' weights are known without
    // reading every list whole; nothing where they are not (the caller then gathers every candidate).
    // `tried`: when it ranked a part before giving up, that part's candidates and the phrase tests its ranking
    // read, the growth `leading` would repeat (the caller then ranks every candidate at once, taking the tests).
    struct Tried {
        std::vector<RankCandidate> candidates; // in candidate order
        PhraseTests phrases;                   // one per candidate
    };
    [[nodiscard]] static std::optional<SearchResults> newestRows(const SearchView& view, const QString& query,
                                                                 const SearchShowing& showing, Tried& tried);
    // Whether a candidate of the candidate ranges `ranges` ([begin, end) of `all`) holds the query's phrase, as
    // `rank` tests it; the cold passages' texts it reads are kept in `tests` (one per candidate of `all`) as rank
    // keeps them. It stops at the first phrase found, and is true for a query of one word (each candidate that
    // holds it holds the phrase).
    [[nodiscard]] static bool phraseAmong(const QString& query, const std::vector<RankCandidate>& all,
                                          const std::vector<std::pair<uint32_t, uint32_t>>& ranges, PhraseTests& tests);
    // Candidates whose blocks hold their words in memory, with the terms each holds and the terms' counts.
    [[nodiscard]] static KeywordCandidates wordsOf(const QString& query, const std::vector<RankCandidate>& passages);
    // The search of `search` and `searchRows`: its rows first (`leading`) or every hit ranked (`rank`).
    SearchResults run(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                      const SearchShowing& showing, bool rowsFirst);
    void load();
    // A write met a damaged file: the file is removed and its sources forgotten, so that they are cut again (this
    // refresh when it has not cut yet, else the next).
    void forgetDamaged();
    void publish(const std::vector<SearchSource>& sources, const std::vector<SourceFingerprint>& fingerprints);
    void publishAll();
    void setPublished(std::vector<PassageBlockRef> blocks);
    // The published list with the source at `id`'s places (in the last `publish`) showing its stored passages:
    // what `publish` would give after that one entry of `indexed` changed, without walking every source. The
    // list is changed in place when no query holds it, else copied.
    void publishSource(const QString& id, const std::vector<SearchSource>& sources,
                       const std::vector<SourceFingerprint>& fingerprints);
    // Takes the cold blocks of the last writes in place of the blocks they were made from; gives the ids of those
    // that were.
    std::vector<QString> takeWritten();
    // Takes the given cold blocks in place of the blocks they were made from; gives the ids of those that were.
    std::vector<QString> adopt(std::vector<std::pair<QString, PassageBlockRef>> written);

    // Writes the file from snapshots of `indexed` on a thread of its own, so cutting goes on while a large index
    // is written. A snapshot handed over while another is being written waits; a newer one replaces it.
    class Writer {
    public:
        explicit Writer(SearchIndexFile& file) : m_file(file) {}
        ~Writer();
        void submit(std::map<QString, IndexedSearchSource> snapshot);
        // Waits until every handed-over snapshot is written.
        void wait();
        // wait(), then throws the first write error since the last drain.
        void drain();
        // Forgets the snapshot handed over but not yet started, for a write that is about to hold all it holds.
        void dropWaiting();
        [[nodiscard]] bool failed() const { return m_failed.load(); }
        // A flag the writer sets when a write fails (none: nothing is set), so the work of a refresh whose write
        // failed stops at once rather than at the end of the source in hand.
        void stopOnError(StopFlag flag);

        // The cold blocks written since the last call, by source id.
        std::vector<std::pair<QString, PassageBlockRef>> takeWritten();

    private:
        void run();
        SearchIndexFile& m_file;
        std::vector<std::pair<QString, PassageBlockRef>> m_written;
        std::mutex m_lock;
        std::condition_variable m_changed;
        std::optional<std::map<QString, IndexedSearchSource>> m_waiting;
        bool m_writing = false;
        bool m_quit = false;
        std::exception_ptr m_error;
        std::atomic<bool> m_failed{false};
        StopFlag m_stopOnError;
        std::thread m_thread;
    };

    QString m_cache;
    std::unique_ptr<SearchIndexFile> m_file;
    Writer m_writer{*m_file};
    SearchEmbedder m_embedder;
    // Reads the text in pictures for both threads of a refresh, with engines kept from one refresh to the next.
    std::unique_ptr<TextRecogniser> m_recogniser;
    std::map<QString, IndexedSearchSource> m_indexed;
    std::vector<PassageBlockRef> m_pending;
    int m_lastCutCount = 0; // placeholders of the running refresh, made once per source
    // The places of each source id in the snapshot of the running refresh.
    std::unordered_map<QString, std::vector<uint32_t>> m_places;
    mutable std::mutex m_publishedLock;
    // Handed out as a list no one changes: it is changed in place only while nothing but the index holds it.
    std::shared_ptr<std::vector<PassageBlockRef>> m_published;
    // What queries read of the published blocks beside them, made by the first query that needs it.
    mutable std::shared_ptr<const SearchView> m_view;
    // The candidates of the last rows that came before every hit was ranked, and the phrase tests made of them:
    // the panel asks for the same search's counts next, whose ranking takes them in place of gathering and
    // reading the same again. Taken (or dropped) by the next search; only for the same published view, query
    // and kind.
    struct RowsRead {
        std::weak_ptr<const SearchView> view;
        QString query;
        SearchKind kind = SearchKind::all;
        KeywordCandidates prepared;
        PhraseTests phrases;
    };
    std::mutex m_rowsReadLock;
    std::optional<RowsRead> m_rowsRead;
};

// A set stop flag: throws Cancelled.
void throwIfStopped(const SearchIndex::StopFlag& stop);
