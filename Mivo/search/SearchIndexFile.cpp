#include "search/SearchIndexFile.h"

#include "base/MivoError.h"
#include "base/PrivateFiles.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <zlib.h>

namespace {

constexpr char fileMagic[8] = {'M', 'I', 'V', 'O', 'S', 'R', 'C', 'H'};
constexpr uint32_t segmentMagic = 0x4d474553; // "SEGM"
constexpr uint64_t headerBytes = 4096;
constexpr uint64_t commitAt[2] = {64, 128};
constexpr size_t segmentHeaderBytes = 24; // magic, kind, head size, tail size
enum SegmentKind : uint32_t { sourcesSegment = 1, postingsSegment = 2 };
constexpr int mergeFanout = 8;
constexpr int wholeLevel = 1000; // the postings of a whole file: never merged with others
constexpr uint64_t sourcesSegmentTarget = 4u << 20;

// Bytes put one after another, little-endian.
struct Bytes {
    std::string data;
    void u8(uint8_t v) { data.push_back(char(v)); }
    void u32(uint32_t v) { raw(&v, 4); }
    void u64(uint64_t v) { raw(&v, 8); }
    void i32(int32_t v) { raw(&v, 4); }
    void i64(int64_t v) { raw(&v, 8); }
    void f64(double v) { raw(&v, 8); }
    void raw(const void* p, size_t n)
    {
        if (n > 0)
            data.append(static_cast<const char*>(p), n);
    }
    // UTF-8 with its length; an ASCII text (most of them) goes in without a converted copy.
    void str(QStringView text)
    {
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const size_t n = size_t(text.size());
        char16_t any = 0;
        for (size_t i = 0; i < n; ++i)
            any |= units[i];
        if (any >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            u32(uint32_t(utf8.size()));
            raw(utf8.constData(), size_t(utf8.size()));
            return;
        }
        u32(uint32_t(n));
        const size_t at = data.size();
        data.resize(at + n);
        for (size_t i = 0; i < n; ++i)
            data[at + i] = char(units[i]);
    }
    void bytes(const QByteArray& b)
    {
        u32(uint32_t(b.size()));
        raw(b.constData(), size_t(b.size()));
    }
    void varint(uint32_t v)
    {
        while (v >= 0x80) {
            u8(uint8_t(v | 0x80));
            v >>= 7;
        }
        u8(uint8_t(v));
    }
};

// Reads what Bytes wrote; every read checks that the bytes are there, and a failed read makes every later one
// fail too.
class Reader {
public:
    Reader(const char* data, size_t size) : m_data(data), m_size(size) {}
    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] size_t at() const { return m_at; }
    [[nodiscard]] size_t left() const { return m_ok ? m_size - m_at : 0; }
    [[nodiscard]] bool atEnd() const { return m_ok && m_at == m_size; }
    bool raw(void* out, size_t n)
    {
        if (!m_ok || n > m_size - m_at)
            return m_ok = false;
        if (n > 0)
            std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return true;
    }
    bool skip(size_t n)
    {
        if (!m_ok || n > m_size - m_at)
            return m_ok = false;
        m_at += n;
        return true;
    }
    uint8_t u8() { uint8_t v = 0; raw(&v, 1); return v; }
    uint32_t u32() { uint32_t v = 0; raw(&v, 4); return v; }
    uint64_t u64() { uint64_t v = 0; raw(&v, 8); return v; }
    int32_t i32() { int32_t v = 0; raw(&v, 4); return v; }
    int64_t i64() { int64_t v = 0; raw(&v, 8); return v; }
    double f64() { double v = 0; raw(&v, 8); return v; }
    bool flag()
    {
        const uint8_t v = u8();
        if (v > 1)
            m_ok = false;
        return v == 1;
    }
    // `count` items of `size` bytes each: refused before any room is made when the bytes are not there.
    bool fits(uint64_t count, size_t size)
    {
        if (!m_ok || (size && count > left() / size))
            return m_ok = false;
        return true;
    }
    std::optional<QByteArray> bytes()
    {
        const uint32_t n = u32();
        if (!fits(n, 1))
            return std::nullopt;
        QByteArray out(m_data + m_at, qsizetype(n));
        m_at += n;
        return out;
    }
    std::optional<QString> str()
    {
        const uint32_t n = u32();
        if (!fits(n, 1))
            return std::nullopt;
        const QByteArrayView utf8(m_data + m_at, qsizetype(n));
        m_at += n;
        if (!utf8.isValidUtf8()) {
            m_ok = false;
            return std::nullopt;
        }
        return QString::fromUtf8(utf8);
    }
    template <typename Column>
    bool array(Column& out, uint64_t count)
    {
        using T = typename Column::value_type;
        if (!fits(count, sizeof(T)))
            return false;
        out.resize(size_t(count));
        return raw(out.data(), size_t(count) * sizeof(T));
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

uint32_t crcOf(uint32_t crc, const char* data, size_t size)
{
    while (size > 0) {
        const uInt chunk = uInt(std::min<size_t>(size, 1u << 30));
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data), chunk));
        data += chunk;
        size -= chunk;
    }
    return crc;
}

QString saveError(const QString& reason)
{
    return QStringLiteral("The search index could not be saved: %1.").arg(reason);
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A segment's bytes handed to `put` piece by piece (never joined into one copy): header, head (`heads` one after
// another), tail, the check of the head. The tail is never read whole: each record and each list of postings in
// it carries a check of its own, tested when it is read. Gives the segment's size.
template <typename Put>
uint64_t putSegment(const Put& put, SegmentKind kind, std::initializer_list<std::string_view> heads, std::string_view tail)
{
    uint64_t headBytes = 0;
    uint32_t check = 0;
    for (const std::string_view head : heads) {
        headBytes += head.size();
        check = crcOf(check, head.data(), head.size());
    }
    Bytes header;
    header.u32(segmentMagic);
    header.u32(kind);
    header.u64(headBytes);
    header.u64(tail.size());
    put(std::string_view(header.data));
    for (const std::string_view head : heads)
        put(head);
    put(tail);
    Bytes end;
    end.u32(check);
    put(std::string_view(end.data));
    return segmentHeaderBytes + headBytes + tail.size() + 4;
}

std::string commitRecord(uint64_t generation, uint64_t length)
{
    Bytes commit;
    commit.u64(generation);
    commit.u64(length);
    commit.u32(crcOf(0, commit.data.data(), 16));
    return std::move(commit.data);
}

std::string fileHeader(uint64_t generation, uint64_t length)
{
    Bytes out;
    out.raw(fileMagic, sizeof fileMagic);
    out.u32(uint32_t(SearchIndex::formatVersion));
    out.u32(0);
    const QByteArray revision = SearchModelStore::revision.toLatin1();
    out.bytes(revision);
    out.data.resize(headerBytes, '\0');
    out.data.replace(size_t(commitAt[0]), 20, commitRecord(generation, length));
    return std::move(out.data);
}

// The distinct consecutive sources of a block's passages.
template <typename Index>
void sourcesOf(const std::vector<SearchPassage>& passages, std::vector<SearchSource>& sources, Index& index)
{
    sources.clear();
    index.clear();
    std::vector<uint32_t> of;
    of.reserve(passages.size());
    for (const SearchPassage& passage : passages) {
        if (sources.empty() || !(sources.back() == passage.source))
            sources.push_back(passage.source);
        of.push_back(uint32_t(sources.size() - 1));
    }
    if (sources.size() > 1)
        index = std::move(of);
}

// One passage's record in the tail: the check of the bytes after it, the id past the block's shared prefix, the
// text, seconds, page and visual flag. A timed transcript window's record ends with the own hashes of its content
// words (sorted, windowHashBytes each; their count is in the head's columns), so the near-duplicate test reads
// them alone: `held` when the block kept them as it was made, else made from the text. Gives how many hashes it
// wrote.
uint32_t writeRecord(Bytes& out, const SearchPassage& passage, bool timed, uint32_t idPrefix,
                     std::optional<std::pair<const uint32_t*, size_t>> held)
{
    const size_t start = out.data.size();
    out.u32(0);
    out.str(QStringView(passage.id).mid(qsizetype(idPrefix)));
    out.str(passage.text);
    out.u8(passage.seconds ? 1 : 0);
    if (passage.seconds)
        out.f64(*passage.seconds);
    out.u8(passage.page ? 1 : 0);
    if (passage.page)
        out.i64(*passage.page);
    out.u8(passage.visual ? 1 : 0);
    uint32_t count = 0;
    if (held) {
        out.raw(held->first, held->second * sizeof(uint32_t));
        count = uint32_t(held->second);
    } else if (timed) {
        thread_local std::vector<uint64_t> hashes;
        hashes.clear();
        SearchWords::contentHashes(passage.text, hashes);
        for (const uint64_t hash : hashes)
            out.u32(uint32_t(hash)); // the hashes are 32-bit values
        count = uint32_t(hashes.size());
    }
    const uint32_t check = crcOf(0, out.data.data() + start + 4, out.data.size() - start - 4);
    std::memcpy(out.data.data() + start, &check, 4);
    return count;
}

void appendHashes(const char* end, size_t count, std::vector<uint64_t>& out)
{
    const char* at = end - count * PassageRecords::windowHashBytes;
    const size_t first = out.size();
    out.resize(first + count);
    uint64_t* const made = out.data() + first;
    for (size_t k = 0; k < count; ++k, at += PassageRecords::windowHashBytes) {
        uint32_t hash = 0;
        std::memcpy(&hash, at, PassageRecords::windowHashBytes);
        made[k] = hash;
    }
}

// Where a block's records lie and how many content hashes each ends with, as an entry lays them out.
struct RecordLayout {
    std::vector<uint32_t> starts; // size() + 1 offsets from the first record
    std::vector<uint32_t> counts; // per passage
};

// The records of a warm block's passages, appended to `out`, and their layout.
RecordLayout writeRecords(Bytes& out, const PassageBlock& block)
{
    RecordLayout layout;
    const size_t first = out.data.size();
    // The hashes the block kept as it was made (a block made otherwise has none: they are made from the texts).
    const bool held = block.contentHashStart.size() == block.size() + 1;
    for (size_t i = 0; i < block.size(); ++i) {
        layout.starts.push_back(uint32_t(out.data.size() - first));
        const bool timed = (block.flags[i] & PassageBlock::timedTranscript) != 0;
        std::optional<std::pair<const uint32_t*, size_t>> hashes;
        if (held)
            hashes.emplace(block.contentHashes.data() + block.contentHashStart[i],
                           block.contentHashStart[i + 1] - block.contentHashStart[i]);
        layout.counts.push_back(writeRecord(out, block.passages[i], timed, block.idPrefix, hashes));
    }
    layout.starts.push_back(uint32_t(out.data.size() - first));
    return layout;
}

// A block's entry in a sources segment: the columns in the head, the records in the tail (appended to `tail`).
// Gives the layout of its records.
RecordLayout writeEntry(Bytes& head, Bytes& tail, const QString& id, const SearchIndex::IndexedSearchSource& entry)
{
    const PassageBlock& block = *entry.passages;
    const size_t n = block.size();
    std::vector<SearchSource> sources;
    std::vector<uint32_t> sourceIndex;
    // The records first, straight into the tail (copied as they are from a cold block's file, written from a warm
    // block's passages): a warm block's content counts are those of the hashes its records end with.
    RecordLayout layout;
    const uint64_t recordsAt = tail.data.size();
    if (block.cold()) {
        const uint32_t first = block.recordStart.front();
        for (size_t i = 0; i <= n; ++i)
            layout.starts.push_back(block.recordStart[i] - first);
        for (size_t i = 0; i < n; ++i)
            layout.counts.push_back(uint32_t(block.contentWordCount(i)));
        const uint32_t bytes = layout.starts.back();
        tail.data.resize(size_t(recordsAt) + bytes);
        if (bytes > 0 && !block.store->read(block.recordsAt + first, bytes, tail.data.data() + recordsAt))
            throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
    } else {
        layout = writeRecords(tail, block);
    }
    if (block.cold()) {
        sources = block.sources;
        if (block.addressAt != 0) {
            auto source = block.storedSource(0);
            if (!source)
                throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
            sources[0] = std::move(*source);
        }
        sourceIndex.assign(block.sourceIndex.begin(), block.sourceIndex.end());
    } else {
        sourcesOf(block.passages, sources, sourceIndex);
    }
    head.str(id);
    head.u8(1);
    head.str(entry.fingerprint.text());
    head.u8(entry.warning ? 1 : 0);
    head.u32(uint32_t(n));
    head.u32(uint32_t(sources.size()));
    for (const SearchSource& source : sources)
        head.bytes(SearchCoding::encode(source).toCbor());
    if (sources.size() > 1)
        head.raw(sourceIndex.data(), n * 4);
    for (size_t i = 0; i < n; ++i)
        head.u32(block.lengths[i]);
    head.raw(block.flags.data(), n);
    for (size_t i = 0; i < n; ++i)
        head.f64(block.timeOf(i));
    for (size_t i = 0; i < n; ++i)
        head.u32(block.idRank[i]);
    for (size_t i = 0; i < n; ++i)
        head.u32(block.sourceNumberOf(i));
    head.raw(layout.counts.data(), n * 4);
    for (size_t i = 0; i < n; ++i) {
        const std::array<uint64_t, 2> bits = block.contentBitsOf(i);
        head.raw(bits.data(), 16);
    }
    head.u32(block.idPrefix);
    head.str(block.prefixText);
    bool vectors = false;
    for (size_t i = 0; i < n && !vectors; ++i)
        vectors = !block.vectorOf(i, false).empty() || !block.vectorOf(i, true).empty();
    head.u8(vectors ? 1 : 0);
    if (vectors) {
        for (size_t i = 0; i < n; ++i) {
            head.u32(uint32_t(block.vectorOf(i, false).size()));
            head.u32(uint32_t(block.vectorOf(i, true).size()));
        }
        for (size_t i = 0; i < n; ++i) {
            for (const bool picture : {false, true}) {
                const SearchVector& v = block.vectorOf(i, picture);
                head.raw(v.data(), v.size() * sizeof(float));
            }
        }
    }
    head.u64(recordsAt);
    head.raw(layout.starts.data(), (n + 1) * 4);
    return layout;
}

// The date of a block's newest passage (a block without passages: the lowest).
qint64 newestDate(const PassageBlock& block)
{
    if (block.dates.empty())
        return block.size() > 0 ? block.sharedDate : std::numeric_limits<qint64>::min();
    return *std::max_element(block.dates.begin(), block.dates.end());
}

// The ids of `ids` (of `sources`) newest first, equal dates in the order given: the order a write lays sources
// out in, so that each run's lists begin with the newest passages and the rows of a search, which start from the
// newest, decode only the lists' first bytes.
template <typename Ids>
std::vector<QString> newestFirst(const SearchIndexFile::Sources& sources, const Ids& ids)
{
    std::vector<std::pair<qint64, QString>> dated;
    for (const QString& id : ids)
        dated.emplace_back(newestDate(*sources.at(id).passages), id);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> out;
    out.reserve(dated.size());
    for (auto& [date, id] : dated)
        out.push_back(std::move(id));
    return out;
}

void writeTombstone(Bytes& head, const QString& id)
{
    head.str(id);
    head.u8(0);
}

// The compact codes of a cold block's vectors, as PassageBlock::make makes them for a warm one.
void codeVectors(PassageBlock& block)
{
    size_t total = 0;
    for (const SearchVector& v : block.vectors)
        total += v.size();
    if (total == 0 || total > UINT32_MAX)
        return;
    block.codes.resize(total);
    block.vectorCodes.resize(2 * block.size());
    size_t at = 0;
    for (size_t i = 0; i < block.vectors.size(); ++i) {
        const SearchVector& v = block.vectors[i];
        if (v.empty())
            continue;
        VectorCodes::Code& code = block.vectorCodes[i];
        code = VectorCodes::encode(v.data(), v.size(), block.codes.data() + at);
        code.at = uint32_t(at);
        at += v.size();
    }
}

struct ReadEntry {
    QString id;
    bool removed = false;
    SourceFingerprint fingerprint;
    bool warning = false;
    std::shared_ptr<PassageBlock> block;
    uint64_t bytes = 0;
};

// The texts that sources of a file share (a meeting's key, title and people in each of its sources; titles and
// tabs in most), kept once while the file is read: every source's copy shares the first one's buffer.
class SharedTexts {
public:
    void share(QString& text)
    {
        if (text.isEmpty())
            return;
        const auto [found, added] = m_texts.insert(text);
        if (!added)
            text = *found;
    }

private:
    std::unordered_set<QString> m_texts;
};

// One entry of a sources segment's head; nothing when it does not decode. `headAt` is the head's place in the file,
// `tailAt` the segment tail's, `tailBytes` its size.
std::optional<ReadEntry> readEntry(Reader& in, uint64_t headAt, uint64_t tailAt, uint64_t tailBytes, SharedTexts& texts)
{
    ReadEntry entry;
    const size_t start = in.at();
    const auto id = in.str();
    if (!id)
        return std::nullopt;
    entry.id = *id;
    const uint8_t type = in.u8();
    if (!in.ok() || type > 1)
        return std::nullopt;
    if (type == 0) {
        entry.removed = true;
        return entry;
    }
    const auto fingerprint = in.str();
    if (!fingerprint)
        return std::nullopt;
    entry.fingerprint = *fingerprint;
    entry.warning = in.flag();
    const uint32_t n = in.u32();
    const uint32_t sourceCount = in.u32();
    // Every passage has at least its columns in the head (41 bytes and its record offset).
    if (!in.fits(n, 45) || !in.fits(sourceCount, 4) || (n > 0 && sourceCount == 0) || sourceCount > std::max<uint32_t>(n, 1))
        return std::nullopt;
    auto block = std::make_shared<PassageBlock>();
    block->count = n;
    for (uint32_t k = 0; k < sourceCount; ++k) {
        const uint64_t sourceAt = headAt + in.at();
        const auto bytes = in.bytes();
        if (!bytes)
            return std::nullopt;
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(*bytes, &error);
        if (error.error != QCborError::NoError)
            return std::nullopt;
        auto source = SearchCoding::decodeSource(value);
        if (!source)
            return std::nullopt;
        // Recurring texts share one buffer, as the passages of a warm block share them.
        for (QString* text : {&source->meetingKey, &source->meetingTitle, &source->people, &source->title,
                              &source->destination})
            texts.share(*text);
        if (source->id == entry.id)
            source->id = entry.id; // the entry's key
        if (sourceCount == 1 && source->url) {
            // The address stays in the file until a passage is read (PassageBlock::addressAt).
            block->addressAt = sourceAt;
            source->url.reset();
        }
        block->sources.push_back(std::move(*source));
    }
    if (sourceCount > 1) {
        if (!in.array(block->sourceIndex, n))
            return std::nullopt;
        for (const uint32_t s : block->sourceIndex) {
            if (s >= sourceCount)
                return std::nullopt;
        }
    }
    // Columns are kept exactly as large as they need (1.7 million passages at 10,000 meetings), the counts in 16
    // bits where they fit.
    std::vector<uint32_t> column;
    if (!in.array(column, n))
        return std::nullopt;
    block->lengths = column;
    std::vector<uint32_t> contentCounts;
    if (!in.array(block->flags, n) || !in.array(block->times, n) || !in.array(column, n))
        return std::nullopt;
    block->idRank = column;
    if (!in.array(block->sourceOf, n) || !in.array(contentCounts, n) || !in.array(block->contentBits, n))
        return std::nullopt;
    column.assign(1, 0);
    for (const uint32_t c : contentCounts) {
        if (c > UINT32_MAX - column.back())
            return std::nullopt;
        column.push_back(column.back() + c);
    }
    if (column.back() > 0)
        block->contentStart = column;
    block->dropEmptyColumns();
    block->idPrefix = in.u32();
    const auto prefix = in.str();
    if (!prefix || qsizetype(block->idPrefix) != prefix->size())
        return std::nullopt;
    // A block of one passage shares its whole id: the entry's key is that text, kept once.
    block->prefixText = *prefix == entry.id ? entry.id : *prefix;
    if (in.flag()) {
        std::vector<uint32_t> sizes;
        if (!in.array(sizes, uint64_t(n) * 2))
            return std::nullopt;
        uint64_t total = 0;
        for (const uint32_t s : sizes)
            total += s;
        if (!in.fits(total, sizeof(float)))
            return std::nullopt;
        std::shared_ptr<float[]> buffer(new float[std::max<uint64_t>(total, 1)]);
        in.raw(buffer.get(), size_t(total) * sizeof(float));
        block->vectors.resize(sizes.size());
        uint64_t at = 0;
        for (size_t k = 0; k < sizes.size(); ++k) {
            block->vectors[k] = SearchVector(std::shared_ptr<const float>(buffer, buffer.get() + at), sizes[k]);
            at += sizes[k];
        }
        codeVectors(*block);
    }
    const uint64_t recordsAt = in.u64();
    if (!in.array(block->recordStart, uint64_t(n) + 1) || recordsAt > tailBytes)
        return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
        if (block->recordStart[i] > block->recordStart[i + 1])
            return std::nullopt;
    }
    if (block->recordStart.back() > tailBytes - recordsAt)
        return std::nullopt;
    if (sourceCount > 1) {
        block->kinds.reserve(n);
        block->dates.reserve(n);
    }
    for (size_t i = 0; i < n; ++i) {
        if (block->idRank[i] >= n || block->sourceOf[i] >= n || (block->flags[i] & ~7u)
            || (sourceCount == 1 && block->sourceOf[i] != 0))
            return std::nullopt;
        if (sourceCount > 1) {
            const SearchSource& source = block->sources[block->sourceIndex[i]];
            block->kinds.push_back(source.kind);
            block->dates.push_back(source.date.isValid() ? source.date.toMSecsSinceEpoch()
                                                         : std::numeric_limits<qint64>::min());
        }
    }
    if (sourceCount == 1) {
        // One source: its kind and date once, and no source numbers.
        const SearchSource& source = block->sources.front();
        block->sharedKind = source.kind;
        block->sharedDate = source.date.isValid() ? source.date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        block->sourceOf = {};
    }
    block->recordsAt = tailAt + recordsAt;
    entry.bytes = (in.at() - start) + (block->recordStart.back() - block->recordStart.front());
    entry.block = std::move(block);
    return entry;
}

// A postings segment's head as a run (the words interned); nothing when it does not decode.
std::shared_ptr<PostingRun> readRun(Reader& in, uint64_t tailAt, uint64_t tailBytes)
{
    auto run = std::make_shared<PostingRun>();
    run->begin = in.u32();
    run->end = in.u32();
    run->level = int(in.u32());
    const uint32_t words = in.u32();
    if (!in.fits(words, 24) || run->begin > run->end || run->level < 0 || run->level > wholeLevel)
        return nullptr;
    std::vector<size_t> hashes;
    std::vector<QString> texts;
    hashes.reserve(words);
    texts.reserve(words);
    run->words.reserve(words);
    for (uint32_t k = 0; k < words; ++k) {
        auto text = in.str();
        const uint32_t count = in.u32();
        const uint64_t at = in.u64();
        const uint32_t bytes = in.u32();
        const uint32_t check = in.u32();
        if (!text || text->isEmpty() || at > tailBytes || bytes > tailBytes - at || count == 0 || count > bytes
            || count > run->end - run->begin)
            return nullptr;
        hashes.push_back(qHash(*text));
        texts.push_back(std::move(*text));
        run->words.push_back({0, count, tailAt + at, bytes, check});
    }
    if (!in.atEnd())
        return nullptr;
    const std::vector<SearchWords::Id> ids = SearchWords::intern(hashes, [&](size_t i) { return texts[i]; });
    for (size_t k = 0; k < ids.size(); ++k)
        run->words[k].id = ids[k];
    std::sort(run->words.begin(), run->words.end(),
              [](const PostingRun::Word& a, const PostingRun::Word& b) { return a.id < b.id; });
    return run;
}

// Reads one gap of a postings list (7-bit groups, the lowest first, as Bytes::varint writes them) at `p`, moving
// past it; false when the bytes end within it or it runs past 32 bits.
inline bool readGap(const uint8_t*& p, const uint8_t* stop, uint32_t& gap)
{
    if (p == stop)
        return false;
    uint32_t value = *p++;
    if (value & 0x80) { // most gaps of a long list take one byte
        value &= 0x7f;
        for (int shift = 7;; shift += 7) {
            if (p == stop || shift > 28)
                return false;
            const uint8_t b = *p++;
            value |= uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
    }
    gap = value;
    return true;
}

// Postings of passages by word, while a run is made.
using Postings = std::unordered_map<SearchWords::Id, std::vector<uint32_t>>;

// The head of a postings segment as readRun reads it: the run's serials [begin, end), its level and how many
// words it lists, then for each word its folded text, its count of serials and where its list lies in the tail
// (the list's bytes are those the tail gained since `at`) with their check.
struct RunHead {
    Bytes bytes;
    RunHead(uint32_t begin, uint32_t end, int level, size_t words)
    {
        bytes.u32(begin);
        bytes.u32(end);
        bytes.u32(uint32_t(level));
        bytes.u32(uint32_t(words));
    }
    void word(SearchWords::Id id, uint32_t count, const Bytes& tail, uint64_t at)
    {
        bytes.str(SearchWords::text(id));
        bytes.u32(count);
        bytes.u64(at);
        bytes.u32(uint32_t(tail.data.size() - at));
        bytes.u32(crcOf(0, tail.data.data() + at, tail.data.size() - at));
    }
};

// The head and tail of a postings segment of `postings` over [begin, end).
std::pair<std::string, std::string> runBytes(const Postings& postings, uint32_t begin, uint32_t end, int level)
{
    std::vector<SearchWords::Id> ids;
    ids.reserve(postings.size());
    for (const auto& [id, serials] : postings) {
        if (!serials.empty())
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    RunHead head(begin, end, level, ids.size());
    Bytes tail;
    for (const SearchWords::Id id : ids) {
        const std::vector<uint32_t>& serials = postings.at(id);
        const uint64_t at = tail.data.size();
        uint32_t last = begin;
        for (const uint32_t s : serials) {
            tail.varint(s - last);
            last = s;
        }
        head.word(id, uint32_t(serials.size()), tail, at);
    }
    return {std::move(head.bytes.data), std::move(tail.data)};
}

// Writes bytes at the file's position; false on a short write.
bool writeAll(QFileDevice& file, std::string_view bytes)
{
    const char* data = bytes.data();
    qint64 left = qint64(bytes.size());
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

std::shared_ptr<PassageStore> PassageStore::open(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<PassageStore>(new PassageStore(fd, uint64_t(info.st_ino)));
}

std::optional<uint64_t> PassageStore::size() const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return std::nullopt;
    return uint64_t(info.st_size);
}

PassageStore::~PassageStore()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PassageStore::read(uint64_t at, size_t size, char* out) const
{
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, out, size, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

const PostingRun::Word* PostingRun::find(SearchWords::Id id) const
{
    const auto it = std::lower_bound(words.begin(), words.end(), id, [](const Word& w, SearchWords::Id v) { return w.id < v; });
    return it != words.end() && it->id == id ? &*it : nullptr;
}

bool PostingRun::serials(const Word& word, std::vector<uint32_t>& out, uint32_t below) const
{
    // Every serial takes at least a byte: a count beyond the bytes is damage (and no room is made for it).
    if (word.count > word.bytes)
        return false;
    thread_local std::string bytes;
    bytes.resize(word.bytes);
    if (!store->read(word.at, word.bytes, bytes.data()) || crcOf(0, bytes.data(), bytes.size()) != word.check)
        return false;
    const size_t first = out.size();
    out.resize(first + word.count);
    uint32_t* const made = out.data() + first;
    size_t count = 0; // decoded
    size_t kept = word.count; // stored: those below `below`
    // The list is decoded to its end with the same checks whether its serials are kept or not: it reads as a whole
    // or not at all, as it does for a caller that keeps every serial.
    const auto done = [&](bool read) {
        out.resize(first + std::min(count, kept));
        return read;
    };
    uint64_t value = begin;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* stop = p + bytes.size();
    while (p < stop) {
        uint32_t gap = 0;
        if (!readGap(p, stop, gap))
            return done(false);
        value += gap;
        // Serials rise strictly after the first, which may be the run's first serial.
        if (value >= end || (count > 0 && gap == 0) || count == word.count)
            return done(false);
        if (value >= below && kept == word.count)
            kept = count;
        if (count < kept)
            made[count] = uint32_t(value);
        ++count;
    }
    return done(count == word.count);
}

// --- PassageBlock's file side ----------------------------------------------------------------------------------

const SearchVector& PassageBlock::vectorOf(size_t i, bool picture) const
{
    static const SearchVector none;
    if (!cold())
        return picture ? passages[i].imageVector : passages[i].vector;
    const size_t at = 2 * i + (picture ? 1 : 0);
    return at < vectors.size() ? vectors[at] : none;
}

std::optional<SearchSource> PassageBlock::storedSource(size_t s) const
{
    if (addressAt == 0 || s != 0)
        return sources.at(s);
    // The source's bytes as the head holds them: their size, then their CBOR. The head was checked when the file
    // was read; the source read back must be the one the block keeps, field for field.
    char size[4];
    if (!store->read(addressAt, 4, size))
        return std::nullopt;
    uint32_t bytes = 0;
    std::memcpy(&bytes, size, 4);
    if (bytes > (uint32_t(1) << 20))
        return std::nullopt;
    QByteArray cbor(qsizetype(bytes), Qt::Uninitialized);
    if (!store->read(addressAt + 4, bytes, cbor.data()))
        return std::nullopt;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(cbor, &error);
    if (error.error != QCborError::NoError)
        return std::nullopt;
    // Bytes changed since the file was read give another source, or one without an address: none.
    auto read = SearchCoding::decodeSource(value);
    if (!read || !read->url)
        return std::nullopt;
    std::optional<QUrl> url = std::exchange(read->url, std::nullopt);
    if (!(*read == sources.front()))
        return std::nullopt;
    SearchSource source = sources.front();
    source.url = std::move(url);
    return source;
}

std::shared_ptr<const SearchPassage> PassageBlock::passage(size_t i) const
{
    if (!cold())
        return std::shared_ptr<const SearchPassage>(shared_from_this(), &passages[i]);
    const uint32_t from = recordStart[i];
    const uint32_t bytes = recordStart[i + 1] - from;
    thread_local std::string buffer;
    buffer.resize(bytes);
    if (!store->read(recordsAt + from, bytes, buffer.data()))
        return nullptr;
    Reader in(buffer.data(), buffer.size());
    const uint32_t check = in.u32();
    if (!in.ok() || crcOf(0, buffer.data() + 4, buffer.size() - 4) != check)
        return nullptr; // a damaged record: its passage reads as the fallback
    auto passage = std::make_shared<SearchPassage>();
    auto id = in.str();
    auto text = in.str();
    if (!id || !text)
        return nullptr;
    passage->id = prefixText + *id;
    passage->text = std::move(*text);
    if (in.flag())
        passage->seconds = in.f64();
    if (in.flag())
        passage->page = int(in.i64());
    passage->visual = in.flag();
    // A timed window's record ends with its content hashes, which the passage does not carry.
    const size_t hashes = (flags[i] & timedTranscript) ? contentWordCount(i) * PassageRecords::windowHashBytes : 0;
    if (!in.ok() || in.left() != hashes)
        return nullptr;
    if (addressAt != 0) {
        // Ranking reads many passages of one block in turn (a transcript's windows): the address last read on this
        // thread is taken again for the same block's source, not read and decoded once more. The source's id is part
        // of the key: a block of a later file can sit where one of an earlier file sat, at the same offsets.
        struct LastAddress {
            const PassageBlock* block = nullptr;
            uint64_t content = 0;
            uint64_t at = 0;
            QString id;
            std::optional<QUrl> url;
        };
        thread_local LastAddress last;
        if (last.block != this || last.content != content || last.at != addressAt || !last.url ||
            last.id != sources.front().id) {
            auto source = storedSource(0);
            if (!source)
                return nullptr;
            last = {this, content, addressAt, source->id, source->url};
            passage->source = std::move(*source);
        } else {
            passage->source = sources.front();
            passage->source.url = last.url;
        }
    } else {
        passage->source = sources[sourceIndex.empty() ? 0 : sourceIndex[i]];
    }
    if (!vectors.empty()) {
        passage->vector = vectors[2 * i];
        passage->imageVector = vectors[2 * i + 1];
    }
    return passage;
}

bool PassageRecords::text(std::string_view record, std::string_view& text)
{
    Reader in(record.data(), record.size());
    in.u32(); // the record's check, tested when its passage is read
    if (!in.skip(in.u32())) // the id
        return false;
    const uint32_t textBytes = in.u32();
    if (!in.fits(textBytes, 1))
        return false;
    text = record.substr(in.at(), textBytes);
    return true;
}

bool PassageRecords::Spans::record(const std::vector<RankCandidate>& candidates, size_t index, size_t end,
                                   std::string_view& out)
{
    // A span takes in the next candidate's record while the bytes between are few (cheaper to copy than another
    // read) and the span stays small (the records of hits between are read, those past it are not).
    constexpr uint64_t gapLimit = 8u << 10;
    constexpr uint64_t spanLimit = 256u << 10;
    const RankCandidate& candidate = candidates[index];
    const PassageBlock& block = *candidate.block;
    const uint64_t from = block.recordStart[candidate.index];
    const uint64_t to = block.recordStart[candidate.index + 1];
    if (!block.store)
        return false;
    if (&block != m_block || from < m_from || to > m_to) {
        uint64_t last = to;
        for (size_t next = index + 1; next < end && candidates[next].block == &block; ++next) {
            const uint64_t start = block.recordStart[candidates[next].index];
            const uint64_t stop = block.recordStart[candidates[next].index + 1];
            if (start < last || start - last > gapLimit || stop - from > spanLimit)
                break;
            last = stop;
        }
        // The room grows and is never cleared: the read overwrites what it reads, and only that is looked at.
        if (last - from > m_room) {
            m_room = size_t(std::max<uint64_t>(last - from, m_room * 2));
            m_buffer = std::make_unique_for_overwrite<char[]>(m_room);
        }
        if (!block.store->read(block.recordsAt + from, size_t(last - from), m_buffer.get())) {
            // The span may reach bytes that no longer read: the record alone, then.
            m_block = nullptr;
            last = to;
            if (!block.store->read(block.recordsAt + from, size_t(to - from), m_buffer.get()))
                return false;
        }
        m_block = &block;
        m_from = from;
        m_to = last;
    }
    out = std::string_view(m_buffer.get() + (from - m_from), size_t(to - from));
    return true;
}

bool PassageRecords::endHashes(std::string_view record, size_t count, std::vector<uint64_t>& out)
{
    if (count > record.size() / windowHashBytes)
        return false;
    appendHashes(record.data() + record.size(), count, out);
    return true;
}

bool PassageRecords::contentHashes(const PassageBlock& block, size_t i, std::vector<uint64_t>& out)
{
    const size_t count = block.contentWordCount(i);
    const uint64_t bytes = uint64_t(count) * PassageRecords::windowHashBytes;
    if (!block.store || bytes > block.recordStart[i + 1] - block.recordStart[i])
        return false;
    thread_local std::string read;
    read.resize(size_t(bytes));
    if (count > 0 && !block.store->read(block.recordsAt + block.recordStart[i + 1] - bytes, size_t(bytes), read.data()))
        return false;
    appendHashes(read.data() + read.size(), count, out);
    return true;
}

bool PassageRecords::all(const PassageBlock& block, std::string& out)
{
    if (!block.store || block.recordStart.empty())
        return false;
    out.resize(block.recordStart.back() - block.recordStart.front());
    return block.store->read(block.recordsAt + block.recordStart.front(), out.size(), out.data());
}

bool PassageRecords::contentHashes(const PassageBlock& block, size_t i, std::string_view records,
                                   std::vector<uint64_t>& out)
{
    const size_t count = block.contentWordCount(i);
    const uint64_t bytes = uint64_t(count) * PassageRecords::windowHashBytes;
    const uint64_t end = block.recordStart[i + 1] - block.recordStart.front();
    if (bytes > block.recordStart[i + 1] - block.recordStart[i] || end > records.size())
        return false;
    appendHashes(records.data() + end, count, out);
    return true;
}

void PassageRecords::contentHashes(const PassageBlock& block, const std::vector<uint32_t>& indices,
                                   std::vector<uint64_t>& out, std::vector<size_t>& ends, std::vector<uint8_t>& read)
{
    // The same bounds as Spans: bytes between two windows are copied rather than read apart while they are few.
    constexpr uint64_t gapLimit = 8u << 10;
    constexpr uint64_t spanLimit = 256u << 10;
    ends.assign(indices.size(), out.size());
    read.assign(indices.size(), 0);
    if (!block.store)
        return;
    thread_local std::string buffer; // kept between calls: a span is read into it, never cleared first
    const auto hashBytes = [&](uint32_t i) { return uint64_t(block.contentWordCount(i)) * windowHashBytes; };
    for (size_t first = 0; first < indices.size();) {
        // The span: from the first window's hashes to the last window's record end that stays within the bounds.
        const uint64_t from = block.recordStart[indices[first] + 1] - hashBytes(indices[first]);
        size_t last = first;
        while (last + 1 < indices.size()) {
            const uint64_t start = block.recordStart[indices[last + 1] + 1] - hashBytes(indices[last + 1]);
            const uint64_t stop = block.recordStart[indices[last + 1] + 1];
            const uint64_t previous = block.recordStart[indices[last] + 1];
            if (start < previous || start - previous > gapLimit || stop - from > spanLimit)
                break;
            ++last;
        }
        const uint64_t to = block.recordStart[indices[last] + 1];
        bool whole = false;
        if (indices[first] < block.size() && hashBytes(indices[first]) <= block.recordStart[indices[first] + 1] - block.recordStart[indices[first]]) {
            buffer.resize(size_t(to - from));
            whole = block.store->read(block.recordsAt + from, buffer.size(), buffer.data());
        }
        for (size_t k = first; k <= last; ++k) {
            const uint32_t i = indices[k];
            const uint64_t bytes = hashBytes(i);
            const bool fits = bytes <= block.recordStart[i + 1] - block.recordStart[i];
            if (whole && fits) {
                appendHashes(buffer.data() + (block.recordStart[i + 1] - from), block.contentWordCount(i), out);
                read[k] = 1;
            } else if (!whole) {
                read[k] = contentHashes(block, i, out) ? 1 : 0; // the span did not read: the window alone
            }
            ends[k] = out.size();
        }
        first = last + 1;
    }
}

std::shared_ptr<const SearchPassage> PassageBlock::readPassage(uint32_t index) const
{
    if (auto read = passage(index))
        return read;
    return std::make_shared<const SearchPassage>(SearchIndex::fallbackPassage(sourceOfPassage(index)));
}

std::vector<SearchPassage> PassageBlock::materialize() const
{
    if (!cold())
        return passages;
    std::vector<SearchPassage> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        const auto p = passage(i);
        if (!p)
            return {};
        out.push_back(*p);
    }
    return out;
}

// --- The file -------------------------------------------------------------------------------------------------

SearchIndexFile::SearchIndexFile(QString path, uint64_t settledSlack) : m_path(std::move(path)), m_settledSlack(settledSlack)
{
}

std::optional<SearchIndexFile::Sources> SearchIndexFile::load()
{
    m_state = State();
    SharedTexts sharedTexts;
    auto store = PassageStore::open(m_path);
    if (!store)
        return std::nullopt;
    const std::optional<uint64_t> fileSize = store->size();
    if (!fileSize)
        return std::nullopt;
    const uint64_t size = *fileSize;
    if (size < headerBytes)
        return std::nullopt;
    std::string header(headerBytes, '\0');
    if (!store->read(0, headerBytes, header.data()))
        return std::nullopt;
    Reader top(header.data(), header.size());
    char magic[8];
    top.raw(magic, 8);
    const uint32_t version = top.u32();
    top.u32();
    const auto revision = top.bytes();
    // The version before this one differs in the order of its sources alone: it reads, and its next write is a
    // whole new file of this version.
    const bool earlier = version == uint32_t(SearchIndex::formatVersion - 1);
    if (!top.ok() || std::memcmp(magic, fileMagic, 8) != 0
        || (version != uint32_t(SearchIndex::formatVersion) && !earlier) || !revision
        || *revision != SearchModelStore::revision.toLatin1())
        return std::nullopt;
    // The commit record with the higher generation whose check holds.
    std::optional<std::pair<uint64_t, uint64_t>> commit;
    for (const uint64_t at : commitAt) {
        Reader record(header.data() + at, 20);
        const uint64_t generation = record.u64();
        const uint64_t length = record.u64();
        const uint32_t crc = record.u32();
        if (crc == crcOf(0, header.data() + at, 16) && generation > 0 && (!commit || generation > commit->first))
            commit = std::pair{generation, length};
    }
    // A file shorter than its commit names lost what was committed: it is not trusted.
    if (!commit || commit->second < headerBytes || commit->second > size)
        return std::nullopt;
    const uint64_t length = commit->second;

    std::map<QString, ReadEntry> entries;
    std::vector<std::shared_ptr<PostingRun>> runs;
    std::vector<std::pair<uint64_t, uint64_t>> sourceSegments;
    bool onlyPostingsUnused = true;
    uint32_t serialEnd = 0;
    uint64_t at = headerBytes;
    std::string head;
    while (at < length) {
        if (length - at < segmentHeaderBytes + 4)
            return std::nullopt;
        char bytes[segmentHeaderBytes];
        if (!store->read(at, segmentHeaderBytes, bytes))
            return std::nullopt;
        Reader segmentHeader(bytes, segmentHeaderBytes);
        const uint32_t segmentMark = segmentHeader.u32();
        const uint32_t kind = segmentHeader.u32();
        const uint64_t headSize = segmentHeader.u64();
        const uint64_t tailSize = segmentHeader.u64();
        const uint64_t room = length - at - segmentHeaderBytes - 4;
        if (segmentMark != segmentMagic || (kind != sourcesSegment && kind != postingsSegment) || headSize > room
            || tailSize > room - headSize)
            return std::nullopt;
        const uint64_t headAt = at + segmentHeaderBytes;
        const uint64_t tailAt = headAt + headSize;
        head.resize(size_t(headSize));
        if (!store->read(headAt, size_t(headSize), head.data()))
            return std::nullopt;
        // Only the head is read and checked here: the tail's records and lists are checked as they are read.
        const uint32_t crc = crcOf(0, head.data(), head.size());
        char check[4];
        if (!store->read(tailAt + tailSize, 4, check) || std::memcmp(check, &crc, 4) != 0)
            return std::nullopt;
        Reader in(head.data(), head.size());
        if (kind == sourcesSegment) {
            sourceSegments.emplace_back(at, segmentHeaderBytes + headSize + tailSize + 4);
            const uint32_t count = in.u32();
            if (!in.fits(count, 5))
                return std::nullopt;
            for (uint32_t k = 0; k < count; ++k) {
                auto entry = readEntry(in, headAt, tailAt, tailSize, sharedTexts);
                if (!entry)
                    return std::nullopt;
                if (entry->removed || entries.count(entry->id) > 0)
                    onlyPostingsUnused = false;
                if (entry->removed) {
                    entries.erase(entry->id);
                    continue;
                }
                if (uint64_t(serialEnd) + entry->block->size() > UINT32_MAX)
                    return std::nullopt;
                entry->block->serialBase = serialEnd;
                serialEnd += uint32_t(entry->block->size());
                entries[entry->id] = std::move(*entry);
            }
            if (!in.atEnd())
                return std::nullopt;
        } else {
            auto run = readRun(in, tailAt, tailSize);
            if (!run || run->end > serialEnd)
                return std::nullopt;
            run->store = store;
            run->segmentAt = at;
            run->segmentBytes = segmentHeaderBytes + headSize + tailSize + 4;
            // A run supersedes the runs within its serials; runs never overlap otherwise.
            std::erase_if(runs, [&](const auto& r) { return r->begin >= run->begin && r->end <= run->end; });
            for (const auto& r : runs) {
                if (r->begin < run->end && run->begin < r->end)
                    return std::nullopt;
            }
            runs.push_back(std::move(run));
        }
        at = tailAt + tailSize + 4;
    }
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a->begin < b->begin; });

    Sources sources;
    State state;
    state.valid = true;
    state.length = length;
    state.generation = commit->first;
    state.serialEnd = serialEnd;
    state.store = store;
    state.sourceSegments = std::move(sourceSegments);
    state.onlyPostingsUnused = onlyPostingsUnused;
    state.earlier = earlier;
    state.liveBytes = headerBytes;
    for (const auto& run : runs) {
        state.runs.push_back(run);
        state.liveBytes += run->segmentBytes;
    }
    for (auto& [id, entry] : entries) {
        PassageBlock& block = *entry.block;
        block.store = store;
        block.content = PassageBlock::newContent();
        if (block.size() > 0) {
            const auto it = std::upper_bound(runs.begin(), runs.end(), block.serialBase,
                                             [](uint32_t s, const auto& r) { return s < r->begin; });
            if (it == runs.begin() || (*(it - 1))->end < block.serialBase + block.size())
                return std::nullopt; // passages whose words no postings hold
            block.run = *(it - 1);
        }
        state.liveBytes += entry.bytes;
        Entry written{entry.bytes, entry.block};
        state.entries.emplace(id, std::move(written));
        sources.emplace(id, SearchIndex::IndexedSearchSource{entry.fingerprint, entry.block, entry.warning});
    }
    m_state = std::move(state);
    return sources;
}

// A refresh's last write leaves at most this share of the file unused (1 / settledShare of its live bytes):
// a whole new file costs a copy of the records, a few seconds at 10,000 meetings beside a cut of minutes.
constexpr uint64_t settledShare = 20;

SearchIndexFile::Written SearchIndexFile::write(const Sources& sources, bool settled)
{
    if (!m_state.valid || !m_state.store || m_state.earlier)
        return rewrite(sources);
    // A refresh's last write with much of the file unused (the postings that merges superseded during a long cut
    // are most of that): a whole new file, so a library's file stays near the size of what it holds. Small unused
    // parts are left: a whole file costs a copy of every record.
    bool compactAfter = false;
    if (settled && m_state.length > m_state.liveBytes) {
        const uint64_t unused = m_state.length - m_state.liveBytes;
        if (unused > m_settledSlack && unused > m_state.liveBytes / settledShare) {
            if (!m_state.onlyPostingsUnused)
                return rewrite(sources);
            compactAfter = true; // once what changed is appended, if no entry was replaced or removed
        }
    }
    std::vector<QString> changed;
    std::vector<QString> removed;
    uint64_t dropped = 0;
    // Both maps in key order, walked side by side (a write during a long cut compares every source).
    auto mine = m_state.entries.begin();
    for (auto theirs = sources.begin(); theirs != sources.end(); ++theirs) {
        while (mine != m_state.entries.end() && mine->first < theirs->first) {
            removed.push_back(mine->first);
            dropped += mine->second.bytes;
            ++mine;
        }
        const bool known = mine != m_state.entries.end() && mine->first == theirs->first;
        if (!known || mine->second.block->content != theirs->second.passages->content) {
            changed.push_back(theirs->first);
            if (known)
                dropped += mine->second.bytes;
        }
        if (known)
            ++mine;
    }
    for (; mine != m_state.entries.end(); ++mine) {
        removed.push_back(mine->first);
        dropped += mine->second.bytes;
    }
    if (compactAfter) {
        // An entry replaced or removed leaves records unused that only a whole new file drops: it is written at
        // once, rather than after an append of what changed (those bytes would be written twice).
        const bool replaces = !removed.empty() || std::any_of(changed.begin(), changed.end(), [&](const QString& id) {
                                  return m_state.entries.count(id) > 0;
                              });
        if (replaces)
            return rewrite(sources);
        Written appended;
        if (!changed.empty())
            appended = append(sources, newestFirst(sources, changed), removed);
        const uint64_t unused = m_state.length - std::min(m_state.length, m_state.liveBytes);
        if (unused <= m_settledSlack || unused <= m_state.liveBytes / settledShare)
            return appended; // the append made a whole new file itself
        return m_state.onlyPostingsUnused && newestFirstInFile() ? compact(sources) : rewrite(sources);
    }
    if (changed.empty() && removed.empty())
        return {};
    // Most of the file no longer used: a whole new file instead.
    const uint64_t live = m_state.liveBytes - dropped;
    if (m_state.length > (64u << 10) && m_state.length - live > live)
        return rewrite(sources);
    return append(sources, newestFirst(sources, changed), removed);
}

bool SearchIndexFile::newestFirstInFile() const
{
    std::vector<std::pair<uint32_t, qint64>> dates; // by serial
    dates.reserve(m_state.entries.size());
    for (const auto& [id, entry] : m_state.entries)
        dates.emplace_back(entry.block->serialBase, newestDate(*entry.block));
    std::sort(dates.begin(), dates.end());
    return std::is_sorted(dates.begin(), dates.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

SearchIndexFile::Written SearchIndexFile::compact(const Sources& sources)
{
    SearchModelStore::makePrivate(QFileInfo(m_path).absolutePath());
    const State old = m_state;
    QSaveFile file(m_path);
    if (!PrivateFiles::open(file))
        throw MivoError(saveError(file.errorString()));
    // The header first with no commit; once every segment is written it is written again naming their length.
    if (!writeAll(file, std::string(headerBytes, '\0')))
        throw MivoError(saveError(file.errorString()));
    uint64_t length = headerBytes;
    const auto put = [&](std::string_view bytes) {
        if (!writeAll(file, bytes))
            throw MivoError(saveError(file.errorString()));
        length += bytes.size();
    };
    // The sources segments, in file order, a few megabytes at a time: their serials stay as they are.
    std::string chunk;
    for (const auto& [at, bytes] : old.sourceSegments) {
        for (uint64_t done = 0; done < bytes;) {
            chunk.resize(size_t(std::min<uint64_t>(bytes - done, 8u << 20)));
            if (!old.store->read(at + done, chunk.size(), chunk.data()))
                throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
            put(chunk);
            done += chunk.size();
        }
    }
    chunk = std::string();
    // One run of every word's lists joined in serial order: the live runs do not overlap, so each list is its
    // run's bytes with the first gap counted from the one before (from 0 for the first).
    if (old.serialEnd > 0) {
        std::vector<std::string> tails(old.runs.size());
        for (size_t r = 0; r < old.runs.size(); ++r) {
            const PostingRun& run = *old.runs[r];
            tails[r].resize(size_t(run.segmentBytes));
            if (!old.store->read(run.segmentAt, tails[r].size(), tails[r].data()))
                throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
        }
        std::vector<SearchWords::Id> ids;
        for (const auto& run : old.runs) {
            for (const PostingRun::Word& word : run->words)
                ids.push_back(word.id);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        RunHead head(0, old.serialEnd, wholeLevel, ids.size());
        Bytes tail;
        const auto damaged = [] { return IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads"))); };
        for (const SearchWords::Id id : ids) {
            const uint64_t at = tail.data.size();
            uint32_t count = 0;
            uint32_t last = 0;
            for (size_t r = 0; r < old.runs.size(); ++r) {
                const PostingRun& run = *old.runs[r];
                const PostingRun::Word* word = run.find(id);
                if (!word)
                    continue;
                const char* list = tails[r].data() + (word->at - run.segmentAt);
                if (crcOf(0, list, word->bytes) != word->check)
                    throw damaged();
                // The first gap of the run's list, counted from the run's first serial.
                const auto* p = reinterpret_cast<const uint8_t*>(list);
                const auto* stop = p + word->bytes;
                uint32_t gap = 0;
                if (!readGap(p, stop, gap))
                    throw damaged();
                const uint32_t first = run.begin + gap;
                tail.varint(first - last);
                tail.raw(p, size_t(stop - p));
                // The list's last serial: decoded from the rest (each list is short beside the copy it saves).
                uint32_t value = first;
                while (p < stop) {
                    if (!readGap(p, stop, gap))
                        throw damaged();
                    value += gap;
                }
                last = value;
                count += word->count;
            }
            head.word(id, count, tail, at);
        }
        tails.clear();
        putSegment(put, postingsSegment, {head.bytes.data}, tail.data);
    }
    return commitWhole(file, length, sources);
}

SearchIndexFile::Written SearchIndexFile::append(const Sources& sources, const std::vector<QString>& changed,
                                                 const std::vector<QString>& removed)
{
    SearchModelStore::makePrivate(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    // Never truncated here: the committed part stays as it is. Unbuffered: the pieces are large, and each goes
    // to the file as it is.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return rewrite(sources);
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0 || uint64_t(info.st_ino) != m_state.store->fileNumber()
        || uint64_t(info.st_size) < m_state.length)
        return rewrite(sources); // another file took its place, or it lost committed bytes
    // Narrowed before anything is written: a failure after the commit would leave this object behind the file.
    if (!file.setPermissions(PrivateFiles::fileMode))
        throw MivoError(QStringLiteral("The search index could not be made private."));
    State next = m_state;
    if (!removed.empty()
        || std::any_of(changed.begin(), changed.end(), [&](const QString& id) { return next.entries.count(id) > 0; }))
        next.onlyPostingsUnused = false;
    // Appended after the committed length (a write cut off before is dropped first), each segment as soon as it is
    // made (so its buffers are used again for the next); merges read the runs just written from the file, so they
    // are written before them.
    uint64_t appendedEnd = next.length;
    const auto put = [&](std::string_view piece) {
        if ((appendedEnd == next.length && (!file.resize(qint64(next.length)) || !file.seek(qint64(next.length))))
            || !writeAll(file, piece))
            throw MivoError(saveError(file.error() != QFileDevice::NoError ? file.errorString() : systemError()));
        appendedEnd += piece.size();
    };
    // The sources, in segments of a few megabytes, each with the postings of its passages.
    std::vector<std::pair<QString, PassageBlockRef>> fresh; // id and its new cold block
    std::map<QString, uint64_t> entrySizes;                  // the bytes each fresh entry takes
    size_t k = 0;
    Postings postings; // of the passages the write adds, by word
    const auto flushSegment = [&](Bytes& head, Bytes& tail, uint32_t entryCount, uint32_t serialBegin,
                                  const std::vector<std::pair<QString, const SearchIndex::IndexedSearchSource*>>& written,
                                  const std::vector<uint64_t>& recordsAt, const std::vector<RecordLayout>& layouts) {
        Bytes count;
        count.u32(entryCount);
        const uint64_t segmentAt = appendedEnd;
        const uint64_t tailAt = segmentAt + segmentHeaderBytes + count.data.size() + head.data.size();
        next.sourceSegments.emplace_back(segmentAt, putSegment(put, sourcesSegment, {count.data, head.data}, tail.data));
        uint32_t serial = serialBegin;
        for (size_t w = 0; w < written.size(); ++w) {
            const auto& [id, entry] = written[w];
            const PassageBlock& block = *entry->passages;
            auto cold = std::make_shared<PassageBlock>();
            cold->lengths = block.lengths;
            cold->times = block.times;
            cold->flags = block.flags;
            cold->idRank = block.idRank;
            cold->contentBits = block.contentBits;
            std::vector<uint32_t> contentStart{0};
            for (size_t i = 0; i < block.size(); ++i)
                contentStart.push_back(contentStart.back() + layouts[w].counts[i]);
            if (contentStart.back() > 0)
                cold->contentStart = contentStart;
            cold->recordStart = layouts[w].starts;
            cold->idPrefix = block.idPrefix;
            cold->prefixText = block.prefixText;
            cold->codes = block.codes;
            cold->vectorCodes = block.vectorCodes;
            cold->count = uint32_t(block.size());
            cold->content = block.content;
            cold->serialBase = serial;
            cold->store = next.store;
            cold->recordsAt = tailAt + recordsAt[w];
            if (block.cold()) {
                cold->sources = block.sources;
                if (block.addressAt != 0) {
                    // Its address was read back for the record just written: it is kept in memory (a file read
                    // at the launch leaves it in the file again).
                    auto source = block.storedSource(0);
                    if (!source)
                        throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
                    cold->sources[0] = std::move(*source);
                }
                cold->sourceIndex = block.sourceIndex;
                cold->vectors = block.vectors;
                cold->kinds = block.kinds;
                cold->dates = block.dates;
                cold->sourceOf = block.sourceOf;
                cold->sharedKind = block.sharedKind;
                cold->sharedDate = block.sharedDate;
            } else {
                sourcesOf(block.passages, cold->sources, cold->sourceIndex);
                if (cold->sources.size() > 1) {
                    cold->kinds = block.kinds;
                    cold->dates = block.dates;
                    cold->sourceOf = block.sourceOf;
                } else if (block.size() > 0) {
                    cold->sharedKind = block.kindOf(0);
                    cold->sharedDate = block.dateOf(0);
                }
                bool any = false;
                for (const SearchPassage& p : block.passages)
                    any = any || !p.vector.empty() || !p.imageVector.empty();
                if (any) {
                    for (const SearchPassage& p : block.passages) {
                        cold->vectors.push_back(p.vector);
                        cold->vectors.push_back(p.imageVector);
                    }
                }
            }
            // Postings: a warm block's words; a cold one's from the run that holds them.
            if (!block.cold()) {
                for (size_t i = 0; i < block.size(); ++i) {
                    for (size_t w2 = 0; w2 < block.wordCount(i); ++w2)
                        postings[block.wordsOf(i)[w2]].push_back(serial + uint32_t(i));
                }
            } else if (block.run) {
                std::vector<uint32_t> serials;
                for (const PostingRun::Word& word : block.run->words) {
                    serials.clear();
                    if (!block.run->serials(word, serials))
                        throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
                    const auto from = std::lower_bound(serials.begin(), serials.end(), block.serialBase);
                    for (auto it = from; it != serials.end() && *it < block.serialBase + block.size(); ++it)
                        postings[word.id].push_back(serial + (*it - block.serialBase));
                }
            }
            serial += uint32_t(block.size());
            fresh.emplace_back(id, cold);
        }
        return serial; // the serial after the segment's passages
    };
    // The postings of every segment the write adds, as one run after them: a write's segments are not merged
    // with each other later, which would write their postings twice.
    const auto flushRun = [&](uint32_t serialBegin, uint32_t serial) {
        for (auto& [id, list] : postings)
            std::sort(list.begin(), list.end());
        if (serial > serialBegin) {
            auto [runHead, runTail] = runBytes(postings, serialBegin, serial, 0);
            const uint64_t runAt = appendedEnd;
            const uint64_t runTailAt = runAt + segmentHeaderBytes + runHead.size();
            Reader in(runHead.data(), runHead.size());
            auto run = readRun(in, runTailAt, runTail.size());
            if (!run)
                throw MivoError(saveError(QStringLiteral("its postings could not be made")));
            run->store = next.store;
            run->segmentAt = runAt;
            run->segmentBytes = putSegment(put, postingsSegment, {runHead}, runTail);
            for (auto& [id, cold] : fresh)
                std::const_pointer_cast<PassageBlock>(cold)->run = run;
            next.runs.push_back(run);
            next.liveBytes += run->segmentBytes;
        }
        postings.clear();
    };
    {
        Bytes head;
        Bytes tail;
        uint32_t entryCount = 0;
        std::vector<std::pair<QString, const SearchIndex::IndexedSearchSource*>> written;
        std::vector<uint64_t> recordsAt;
        std::vector<RecordLayout> layouts;
        uint32_t serialBegin = next.serialEnd;
        for (const QString& id : removed) {
            writeTombstone(head, id);
            ++entryCount;
            next.liveBytes -= next.entries[id].bytes;
            next.entries.erase(id);
        }
        for (k = 0; k < changed.size(); ++k) {
            const QString& id = changed[k];
            const auto& entry = sources.at(id);
            recordsAt.push_back(tail.data.size());
            const size_t before = head.data.size() + tail.data.size();
            layouts.push_back(writeEntry(head, tail, id, entry));
            entrySizes[id] = head.data.size() + tail.data.size() - before;
            written.emplace_back(id, &entry);
            ++entryCount;
            if (head.data.size() + tail.data.size() >= sourcesSegmentTarget && k + 1 < changed.size()) {
                serialBegin = flushSegment(head, tail, entryCount, serialBegin, written, recordsAt, layouts);
                head.data.clear();
                tail.data.clear();
                entryCount = 0;
                written.clear();
                recordsAt.clear();
                layouts.clear();
            }
        }
        if (entryCount > 0) {
            serialBegin = flushSegment(head, tail, entryCount, serialBegin, written, recordsAt, layouts);
        }
        flushRun(next.serialEnd, serialBegin);
        next.serialEnd = serialBegin;
    }
    for (const auto& [id, cold] : fresh) {
        const auto old = next.entries.find(id);
        if (old != next.entries.end())
            next.liveBytes -= old->second.bytes;
        const uint64_t entryBytes = entrySizes.at(id);
        next.entries[id] = Entry{entryBytes, cold};
        next.liveBytes += entryBytes;
    }
    // Postings of the same level pile up to the fan-out, then are merged into one of the next level; the
    // serials of passages no longer in the file are left out.
    Written repointed;
    while (next.runs.size() >= size_t(mergeFanout)) {
        const auto last = next.runs.end() - mergeFanout;
        const int level = (*last)->level;
        if (level >= wholeLevel || !std::all_of(last, next.runs.end(), [&](const auto& r) { return r->level == level; }))
            break;
        const uint32_t begin = (*last)->begin;
        const uint32_t end = next.runs.back()->end;
        std::vector<uint8_t> alive(end - begin, 0);
        for (const auto& [id, entry] : next.entries) {
            const uint32_t serial = entry.block->serialBase;
            if (serial >= begin && serial < end)
                std::fill_n(alive.begin() + (serial - begin), entry.block->size(), 1);
        }
        std::vector<SearchWords::Id> ids;
        for (auto r = last; r != next.runs.end(); ++r) {
            for (const PostingRun::Word& word : (*r)->words)
                ids.push_back(word.id);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        Postings postings;
        std::vector<uint32_t> serials;
        for (const SearchWords::Id id : ids) {
            std::vector<uint32_t>& out = postings[id];
            for (auto r = last; r != next.runs.end(); ++r) {
                const PostingRun::Word* word = (*r)->find(id);
                if (!word)
                    continue;
                serials.clear();
                if (!(*r)->serials(*word, serials))
                    throw IndexFileDamaged(saveError(QStringLiteral("the index file no longer reads")));
                for (const uint32_t s : serials) {
                    if (alive[s - begin])
                        out.push_back(s);
                }
            }
        }
        auto [runHead, runTail] = runBytes(postings, begin, end, level + 1);
        const uint64_t runAt = appendedEnd;
        Reader in(runHead.data(), runHead.size());
        auto run = readRun(in, runAt + segmentHeaderBytes + runHead.size(), runTail.size());
        if (!run)
            throw MivoError(saveError(QStringLiteral("its postings could not be merged")));
        run->store = next.store;
        run->segmentAt = runAt;
        run->segmentBytes = putSegment(put, postingsSegment, {runHead}, runTail);
        for (auto r = last; r != next.runs.end(); ++r)
            next.liveBytes -= (*r)->segmentBytes;
        next.runs.erase(last, next.runs.end());
        next.runs.push_back(run);
        next.liveBytes += run->segmentBytes;
        // The blocks whose postings these are now read them from the merged run.
        for (auto& [id, entry] : next.entries) {
            if (entry.block->serialBase < begin || entry.block->serialBase >= end || entry.block->size() == 0)
                continue;
            auto moved = std::make_shared<PassageBlock>(*entry.block);
            moved->run = run;
            entry.block = moved;
            repointed.emplace_back(id, moved);
        }
    }
    // Synced, then committed.
    if (::fdatasync(file.handle()) != 0)
        throw MivoError(saveError(systemError()));
    next.length = appendedEnd;
    ++next.generation;
    const std::string commit = commitRecord(next.generation, next.length);
    if (!file.seek(qint64(commitAt[(next.generation + 1) % 2])) || !writeAll(file, commit) || !file.flush()
        || ::fdatasync(file.handle()) != 0)
        throw MivoError(saveError(file.error() != QFileDevice::NoError ? file.errorString() : systemError()));
    file.close();
    m_state = std::move(next);
    // The fresh blocks as the merges left them (a block merged after it was written reads the merged run).
    Written written;
    for (const auto& [id, cold] : fresh)
        written.emplace_back(id, m_state.entries.at(id).block);
    for (auto& moved : repointed) {
        if (std::none_of(fresh.begin(), fresh.end(), [&](const auto& f) { return f.first == moved.first; }))
            written.push_back(std::move(moved));
    }
    return written;
}

void SearchIndexFile::forget()
{
    QFile::remove(m_path);
    m_state = State();
}

SearchIndexFile::Written SearchIndexFile::rewrite(const Sources& sources, const SearchIndex::Progress& progress,
                                                  const SearchIndex::StopFlag& stop)
{
    SearchModelStore::makePrivate(QFileInfo(m_path).absolutePath());
    // The whole file is made beside the old one: the records of cold blocks are copied from their own file,
    // which stays open until the blocks made of the new one replace them.
    QSaveFile file(m_path);
    if (!PrivateFiles::open(file)) // owner-only from its first byte, before it is moved into place
        throw MivoError(saveError(file.errorString()));
    State before = std::exchange(m_state, State());
    // Stopped, the new file is discarded and this object again knows the old one, which stays as it was.
    const auto throwIfStopped = [&] {
        if (stop && stop->load()) {
            m_state = std::move(before);
            throw LlamaModel::Cancelled();
        }
    };
    // The header first with no commit; once every segment is written it is written again naming their length.
    if (!writeAll(file, std::string(headerBytes, '\0')))
        throw MivoError(saveError(file.errorString()));
    uint64_t length = headerBytes;
    Bytes head;
    Bytes tail;
    uint32_t entryCount = 0;
    Postings postings;
    uint32_t serial = 0;
    const auto put = [&](std::string_view bytes) {
        if (!writeAll(file, bytes))
            throw MivoError(saveError(file.errorString()));
        length += bytes.size();
    };
    std::vector<QString> ids;
    ids.reserve(sources.size());
    for (const auto& [id, entry] : sources)
        ids.push_back(id);
    const std::vector<QString> order = newestFirst(sources, ids);
    const auto flush = [&] {
        if (entryCount == 0)
            return;
        Bytes count;
        count.u32(entryCount);
        putSegment(put, sourcesSegment, {count.data, head.data}, tail.data);
        head.data.clear();
        tail.data.clear();
        entryCount = 0;
    };
    int written = 0;
    for (const QString& id : order) {
        throwIfStopped();
        const auto& entry = sources.at(id);
        const PassageBlock& block = *entry.passages;
        writeEntry(head, tail, id, entry);
        ++entryCount;
        if (progress)
            progress(++written, int(order.size()));
        if (!block.cold()) {
            for (size_t i = 0; i < block.size(); ++i) {
                for (size_t w = 0; w < block.wordCount(i); ++w)
                    postings[block.wordsOf(i)[w]].push_back(serial + uint32_t(i));
            }
        }
        serial += uint32_t(block.size());
        if (head.data.size() + tail.data.size() >= sourcesSegmentTarget)
            flush();
    }
    flush();
    // Postings of cold blocks, read run by run from their own files.
    {
        std::map<const PostingRun*, std::vector<std::pair<const PassageBlock*, uint32_t>>> byRun; // block, new base
        uint32_t base = 0;
        for (const QString& id : order) {
            const PassageBlock& block = *sources.at(id).passages;
            if (block.cold() && block.run && block.size() > 0)
                byRun[block.run.get()].emplace_back(&block, base);
            base += uint32_t(block.size());
        }
        std::vector<uint32_t> serials;
        for (auto& [run, blocks] : byRun) {
            throwIfStopped();
            std::sort(blocks.begin(), blocks.end(),
                      [](const auto& a, const auto& b) { return a.first->serialBase < b.first->serialBase; });
            for (const PostingRun::Word& word : run->words) {
                serials.clear();
                if (!run->serials(word, serials))
                    throw IndexFileDamaged(saveError(QStringLiteral("the earlier index file no longer reads")));
                size_t b = 0;
                for (const uint32_t s : serials) {
                    while (b < blocks.size() && blocks[b].first->serialBase + blocks[b].first->size() <= s)
                        ++b;
                    if (b == blocks.size())
                        break;
                    // A block listed under several ids is written once for each.
                    for (size_t c = b; c < blocks.size() && blocks[c].first->serialBase == blocks[b].first->serialBase; ++c) {
                        if (s >= blocks[c].first->serialBase)
                            postings[word.id].push_back(blocks[c].second + (s - blocks[c].first->serialBase));
                    }
                }
            }
        }
    }
    throwIfStopped();
    for (auto& [id, list] : postings)
        std::sort(list.begin(), list.end());
    if (serial > 0) {
        auto [runHead, runTail] = runBytes(postings, 0, serial, wholeLevel);
        postings.clear();
        putSegment(put, postingsSegment, {runHead}, runTail);
    }
    return commitWhole(file, length, sources);
}

SearchIndexFile::Written SearchIndexFile::commitWhole(QSaveFile& file, uint64_t length, const Sources& sources)
{
    if (!file.seek(0) || !writeAll(file, fileHeader(1, length)))
        throw MivoError(saveError(file.errorString()));
    if (!file.commit())
        throw MivoError(saveError(file.errorString()));
    // The blocks of the new file, read back from it: what was written is what the next launch reads.
    const auto loaded = load();
    if (!loaded)
        throw MivoError(saveError(QStringLiteral("the written file does not read back")));
    Written written;
    for (const auto& [id, entry] : *loaded) {
        const auto source = sources.find(id);
        if (source == sources.end())
            continue;
        auto block = std::const_pointer_cast<PassageBlock>(entry.passages);
        block->content = source->second.passages->content; // the block of the file's entry
        written.emplace_back(id, block);
    }
    return written;
}
