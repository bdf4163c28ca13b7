#include "search/SearchIndex.h"
#include "base/LogCategories.h"


#include "search/SearchError.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <deque>
#include <array>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <limits>
#include <unordered_map>
#include <utility>
#include <set>

void throwIfStopped(const SearchIndex::StopFlag& stop)
{
    if (stop && stop->load())
        throw LlamaModel::Cancelled();
}

namespace {

// The first `count` user-perceived characters of a text.
QString prefix(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++taken;
    }
    return text.left(end);
}


// A file read front to back whose length is read once. The stream reader asks for the bytes available before
// every string, which a QFile answers by asking the file system again each time (millions of calls for a large
// index).
class FileStream : public QIODevice {
public:
    explicit FileStream(QFile& file) : m_file(file), m_size(file.size()) { open(QIODevice::ReadOnly); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return QIODevice::bytesAvailable() + std::max<qint64>(m_size - m_file.pos(), 0);
    }

protected:
    qint64 readData(char* data, qint64 size) override { return m_file.read(data, size); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile& m_file;
    const qint64 m_size;
};

// Gathers the stream writer's many small pieces (one write per token) and hands them to the file a megabyte at a
// time; passing each piece through the file's own buffer costs more than encoding it.
class ChunkedSink : public QIODevice {
public:
    explicit ChunkedSink(QIODevice& file) : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        m_buffer.reserve(chunk);
    }
    // A short write is tried again for the rest, so the file itself meets the error (a full disk, a size limit)
    // and keeps it for its commit.
    void flushToFile()
    {
        const char* data = m_buffer.data();
        qint64 left = qint64(m_buffer.size());
        while (left > 0 && !m_failed) {
            const qint64 written = m_file.write(data, left);
            m_failed = written <= 0;
            data += std::max<qint64>(written, 0);
            left -= std::max<qint64>(written, 0);
        }
        m_buffer.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_buffer.insert(m_buffer.end(), data, data + size);
        if (m_buffer.size() >= chunk)
            flushToFile();
        return m_failed ? -1 : size;
    }

private:
    static constexpr size_t chunk = 1 << 20;
    QIODevice& m_file;
    std::vector<char> m_buffer;
    bool m_failed = false;
};

// Makes the blocks of sources read from the index file on helper threads while the file is read on. When the
// helpers are all busy the reading thread makes the block itself, so few sources wait unmade.
class BlockMaker {
public:
    explicit BlockMaker(int helpers) : m_helpers(helpers) {}
    ~BlockMaker() { finish(); }
    BlockMaker(const BlockMaker&) = delete;
    BlockMaker& operator=(const BlockMaker&) = delete;

    // Sets `*target` to the block of `passages`, now or by the time finish() returns.
    void make(std::vector<SearchPassage> passages, PassageBlockRef* target)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_queue.size() < size_t(m_helpers) * 2) {
                m_queue.emplace_back(std::move(passages), target);
                if (m_threads.size() < size_t(m_helpers))
                    m_threads.emplace_back([this] { run(); });
                m_changed.notify_one();
                return;
            }
        }
        *target = PassageBlock::make(std::move(passages));
    }

    // Waits until every block is made and ends the helpers.
    void finish()
    {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        m_quit = false;
    }

    // After finish(): throws what a helper failed with (running out of memory).
    void rethrow()
    {
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        while (true) {
            m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            auto [passages, target] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            std::exception_ptr error;
            try {
                *target = PassageBlock::make(std::move(passages));
            } catch (...) {
                error = std::current_exception(); // out of memory: the reading thread throws it once all are done
            }
            lock.lock();
            if (error && !m_error)
                m_error = error;
        }
    }


    const int m_helpers;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::pair<std::vector<SearchPassage>, PassageBlockRef*>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_quit = false;
    std::exception_ptr m_error;
};

// Reads the index file's stream: records go straight into passages and the blocks are made source by source,
// so the file's bytes are never held whole and no value tree is built.
class IndexFileReader {
public:
    IndexFileReader(QIODevice* device, qint64 size, int helpers)
        : m_reader(device), m_records(size), m_size(size), m_maker(helpers)
    {
    }

    // The sources of the file, or nothing when it does not read, is of another version or of another model.
    std::optional<std::map<QString, SearchIndex::IndexedSearchSource>> sources()
    {
        if (!m_reader.isMap() || !m_reader.enterContainer())
            return std::nullopt;
        std::optional<qint64> version;
        std::optional<QString> model;
        bool haveSources = false;
        while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
            const std::string* key = m_records.utf8(m_reader);
            if (!key)
                return std::nullopt;
            if (*key == "version") {
                if (!m_reader.isUnsignedInteger() && !m_reader.isNegativeInteger())
                    return std::nullopt;
                version = m_reader.toInteger();
                if (*version != SearchIndex::formatVersion || !m_reader.next())
                    return std::nullopt;
            } else if (*key == "model") {
                model = m_records.text(m_reader);
                if (!model || *model != SearchModelStore::revision)
                    return std::nullopt;
            } else if (*key == "sources") {
                m_maker.finish(); // a repeated member: the blocks of the first go with it
                m_sources.clear();
                haveSources = true;
                if (!readSources())
                    return std::nullopt;
            } else if (!m_reader.next()) { // an unknown member is passed over
                return std::nullopt;
            }
        }
        if (m_reader.lastError() != QCborError::NoError || !m_reader.leaveContainer() || !version || !model
            || !haveSources)
            return std::nullopt;
        m_maker.finish();
        m_maker.rethrow();
        return std::move(m_sources);
    }

private:
    bool readSources()
    {
        if (!m_reader.isMap() || !m_reader.enterContainer())
            return false;
        while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
            auto id = m_records.text(m_reader);
            if (!id)
                return false;
            if (m_sources.count(*id) != 0)
                m_maker.finish(); // of a repeated id the last counts: the first one's block is made before it goes
            if (!readEntry(m_sources[std::move(*id)]))
                return false;
        }
        return m_reader.lastError() == QCborError::NoError && m_reader.leaveContainer();
    }

    bool readEntry(SearchIndex::IndexedSearchSource& entry)
    {
        if (!m_reader.isMap() || !m_reader.enterContainer())
            return false;
        std::optional<QString> fingerprint;
        std::optional<std::vector<SearchPassage>> passages;
        std::optional<bool> warning;
        while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
            const std::string* key = m_records.utf8(m_reader);
            if (!key)
                return false;
            if (*key == "fingerprint") {
                fingerprint = m_records.text(m_reader);
                if (!fingerprint)
                    return false;
            } else if (*key == "passages") {
                passages.emplace();
                if (!readPassages(*passages))
                    return false;
            } else if (*key == "warning") {
                if (!m_reader.isBool())
                    return false;
                warning = m_reader.toBool();
                if (!m_reader.next())
                    return false;
            } else if (!m_reader.next()) {
                return false;
            }
        }
        if (m_reader.lastError() != QCborError::NoError || !m_reader.leaveContainer() || !fingerprint || !passages
            || !warning)
            return false;
        entry.fingerprint = std::move(*fingerprint);
        entry.warning = *warning;
        m_maker.make(std::move(*passages), &entry.passages);
        return true;
    }

    bool readPassages(std::vector<SearchPassage>& passages)
    {
        if (!m_reader.isArray())
            return false;
        // A damaged length cannot make room for more passages than the file could hold.
        if (m_reader.isLengthKnown())
            passages.reserve(size_t(std::min<quint64>(m_reader.length(), quint64(m_size / 64))));
        if (!m_reader.enterContainer())
            return false;
        while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext()) {
            auto passage = m_records.passage(m_reader);
            if (!passage)
                return false;
            passages.push_back(std::move(*passage));
        }
        return m_reader.lastError() == QCborError::NoError && m_reader.leaveContainer();
    }

    QCborStreamReader m_reader;
    SearchCoding::RecordReader m_records;
    qint64 m_size = 0;
    // Declared before the maker, so its helpers have ended before the map they fill goes.
    std::map<QString, SearchIndex::IndexedSearchSource> m_sources;
    BlockMaker m_maker;
};

} // namespace

namespace {

// The distinct words of a folded text, split as SearchIndex::tokens does it: their hashes (as qHash gives them
// for the word's text) and, once asked, whether each is a stop word. Words are views of the text and are told
// apart by a cheap hash before qHash is taken once per distinct word, so a text costs no allocation per word.
struct TextWords {
    std::vector<size_t> hashes;

    void scan(const char16_t* text, size_t size)
    {
        m_text = text;
        m_words.clear();
        hashes.clear();
        m_stop.clear();
        m_seen.begin(size / 2);
        size_t start = 0;
        bool inWord = false;
        uint64_t cheap = 0;
        const auto add = [&](size_t end) {
            const auto word = std::make_pair(uint32_t(start), uint32_t(end - start));
            if (m_seen.insert(cheap, word, text))
                m_words.push_back(word);
        };
        for (size_t i = 0; i < size;) {
            char32_t code = text[i];
            size_t width = 1;
            if (QChar::isHighSurrogate(code) && i + 1 < size && QChar::isLowSurrogate(text[i + 1])) {
                code = QChar::surrogateToUcs4(text[i], text[i + 1]);
                width = 2;
            }
            const bool letter = code < 0x80 ? (code >= u'a' && code <= u'z') || (code >= u'0' && code <= u'9')
                                                  || (code >= u'A' && code <= u'Z')
                                            : QChar::isLetterOrNumber(code);
            if (letter) {
                if (!inWord) {
                    start = i;
                    inWord = true;
                    cheap = 14695981039346656037ull;
                }
                cheap = (cheap ^ code) * 1099511628211ull;
            } else if (inWord) {
                add(i);
                inWord = false;
            }
            i += width;
        }
        if (inWord)
            add(size);
        hashes.reserve(m_words.size());
        for (const auto& [at, length] : m_words)
            hashes.push_back(qHash(QStringView(text + at, qsizetype(length))));
    }

    // Whether word i is a stop word (the text must still be alive: asked right after scan() or by its owner).
    // Answers are kept by the word's hash, which is all that tells words apart in a block anyway.
    bool stop(size_t i)
    {
        thread_local std::unordered_map<size_t, bool> known;
        if (m_stop.empty())
            m_stop.assign(m_words.size(), -1);
        if (m_stop[i] < 0) {
            auto [found, added] = known.try_emplace(hashes[i], false);
            if (added) {
                const auto [at, length] = m_words[i];
                found->second = SearchIndex::isStopWord(
                    QString::fromRawData(reinterpret_cast<const QChar*>(m_text + at), qsizetype(length)));
            }
            m_stop[i] = found->second ? 1 : 0;
        }
        return m_stop[i] == 1;
    }

private:
    // A set of words by a cheap hash and their text, emptied in constant time: a slot is valid for one
    // generation only.
    struct WordSet {
        struct Slot {
            uint64_t key;
            uint32_t at;
            uint32_t length;
            uint32_t generation;
        };
        std::vector<Slot> table;
        uint32_t generation = 0;
        size_t mask = 0;
        void begin(size_t expected)
        {
            size_t capacity = 64;
            while (capacity < expected * 2)
                capacity *= 2;
            if (capacity > table.size() || ++generation == 0) {
                table.assign(std::max(capacity, table.size()), Slot{0, 0, 0, 0});
                generation = 1;
            }
            mask = table.size() - 1;
        }
        // Whether the word was new.
        bool insert(uint64_t key, std::pair<uint32_t, uint32_t> word, const char16_t* text)
        {
            for (size_t at = size_t(key ^ (key >> 31)) & mask;; at = (at + 1) & mask) {
                Slot& slot = table[at];
                if (slot.generation != generation) {
                    slot = Slot{key, word.first, word.second, generation};
                    return true;
                }
                if (slot.key == key && slot.length == word.second
                    && std::equal(text + slot.at, text + slot.at + slot.length, text + word.first))
                    return false;
            }
        }
    };

    const char16_t* m_text = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_words; // start and length of each distinct word
    std::vector<int8_t> m_stop;                          // -1: not asked yet
    WordSet m_seen;
};

// The words of an ASCII text (folding it is lower-casing it). The last few texts are remembered by their shared
// buffer, so the source fields that every passage of a block shares, and a text whose content words were just
// taken, are not scanned again. A remembered text keeps its buffer alive, so an equal address means equal text.
TextWords& asciiWords(const QString& text)
{
    struct Remembered {
        QString text;
        std::vector<char16_t> lowered; // what the words are views of
        TextWords words;
    };
    thread_local std::array<Remembered, 6> remembered;
    thread_local size_t next = 0;
    for (Remembered& entry : remembered) {
        if (entry.text.constData() == text.constData() && entry.text.size() == text.size())
            return entry.words;
    }
    Remembered& entry = remembered[next++ % remembered.size()];
    entry.text = text;
    std::vector<char16_t>& lowered = entry.lowered;
    lowered.resize(size_t(text.size()));
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    for (size_t i = 0; i < lowered.size(); ++i)
        lowered[i] = c[i] >= u'A' && c[i] <= u'Z' ? char16_t(c[i] + 32) : c[i];
    entry.words.scan(lowered.data(), lowered.size());
    return entry.words;
}

// The words of `parts` joined by spaces, folded and split as SearchIndex::tokens does it, appended to `out` as
// sorted, distinct ids; stop words are left out when asked. Returns whether every part is ASCII.
bool appendWordIds(std::initializer_list<const QString*> parts, bool skipStopWords, std::vector<SearchWords::Id>& out)
{
    thread_local std::vector<size_t> hashes;
    thread_local TextWords joinedWords;
    hashes.clear();
    const auto take = [&](TextWords& words) {
        for (size_t i = 0; i < words.hashes.size(); ++i) {
            if (!skipStopWords || !words.stop(i))
                hashes.push_back(words.hashes[i]);
        }
    };
    bool ascii = true;
    for (const QString* part : parts)
        ascii = ascii && SearchIndex::isAscii(*part);
    if (ascii) {
        // Words never span two parts, so the words of the joined text are those of its parts.
        for (const QString* part : parts)
            take(asciiWords(*part));
    } else {
        QString joined;
        for (const QString* part : parts) {
            if (part != *parts.begin())
                joined += QLatin1Char(' ');
            joined += *part;
        }
        const QString folded = SearchIndex::fold(joined);
        joinedWords.scan(reinterpret_cast<const char16_t*>(folded.utf16()), size_t(folded.size()));
        take(joinedWords);
    }
    std::vector<SearchWords::Id> ids = SearchWords::intern(hashes);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.insert(out.end(), ids.begin(), ids.end());
    return ascii;
}

std::mutex wordsLock;
std::unordered_map<size_t, SearchWords::Id>& wordTable()
{
    static std::unordered_map<size_t, SearchWords::Id> table;
    return table;
}

// Moves the passages' vectors into one buffer, in passage order (text vector, then picture vector), so ranking
// reads a block's vectors as one run of memory.
void packVectors(std::vector<SearchPassage>& passages)
{
    size_t total = 0;
    for (const SearchPassage& passage : passages)
        total += passage.vector.size() + passage.imageVector.size();
    if (total == 0)
        return;
    std::shared_ptr<float[]> buffer(new float[total]);
    size_t at = 0;
    const auto move = [&](SearchVector& vector) {
        if (vector.empty())
            return;
        std::copy(vector.begin(), vector.end(), buffer.get() + at);
        vector = SearchVector(std::shared_ptr<const float>(buffer, buffer.get() + at), vector.size());
        at += vector.size();
    };
    for (SearchPassage& passage : passages) {
        move(passage.vector);
        move(passage.imageVector);
    }
}

// The compact copies of the passages' (packed) vectors, in the same order as their floats.
void codeVectors(const std::vector<SearchPassage>& passages, PassageBlock& block)
{
    size_t total = 0;
    for (const SearchPassage& passage : passages)
        total += passage.vector.size() + passage.imageVector.size();
    if (total == 0 || total > UINT32_MAX)
        return; // without codes every vector takes the exact path
    block.codes.resize(total);
    block.vectorCodes.resize(2 * passages.size());
    size_t at = 0;
    for (size_t i = 0; i < passages.size(); ++i) {
        for (const bool picture : {false, true}) {
            const SearchVector& vector = picture ? passages[i].imageVector : passages[i].vector;
            if (vector.empty())
                continue;
            VectorCodes::Code& code = block.vectorCodes[2 * i + (picture ? 1 : 0)];
            code = VectorCodes::encode(vector.data(), vector.size(), block.codes.data() + at);
            code.at = uint32_t(at);
            at += vector.size();
        }
    }
}

} // namespace

std::vector<SearchWords::Id> SearchWords::intern(const std::vector<size_t>& hashes)
{
    std::vector<Id> ids;
    ids.reserve(hashes.size());
    std::lock_guard lock(wordsLock);
    auto& table = wordTable();
    for (const size_t hash : hashes)
        ids.push_back(table.try_emplace(hash, Id(table.size())).first->second);
    return ids;
}

SearchWords::Id SearchWords::find(size_t hash)
{
    std::lock_guard lock(wordsLock);
    const auto& table = wordTable();
    const auto found = table.find(hash);
    return found == table.end() ? none : found->second;
}

std::shared_ptr<const PassageBlock> PassageBlock::make(std::vector<SearchPassage> passages)
{
    auto block = std::make_shared<PassageBlock>();
    const size_t n = passages.size();
    block->wordStart.reserve(n + 1);
    block->contentStart.reserve(n + 1);
    block->lengths.reserve(n);
    block->dates.reserve(n);
    block->kinds.reserve(n);
    block->times.reserve(n);
    block->flags.reserve(n);
    block->wordStart.push_back(0);
    block->contentStart.push_back(0);
    for (size_t index = 0; index < n; ++index) {
        SearchPassage& passage = passages[index];
        if (index > 0 && passage.source == passages[index - 1].source)
            passage.source = passages[index - 1].source; // one copy of the source's texts for the whole block
        block->lengths.push_back(int32_t(SearchIndex::characters(passage.text)));
        block->dates.push_back(passage.source.date.isValid() ? passage.source.date.toMSecsSinceEpoch()
                                                             : std::numeric_limits<qint64>::min());
        block->kinds.push_back(passage.source.kind);
        block->times.push_back(passage.seconds.value_or(0));
        const bool timed = passage.source.kind == SearchKind::transcript && passage.seconds;
        if (timed)
            appendWordIds({&passage.text}, true, block->contentWords);
        const bool ascii = appendWordIds(
            {&passage.source.meetingTitle, &passage.source.people, &passage.source.title, &passage.text}, false,
            block->words);
        block->flags.push_back(uint8_t((passage.visual ? visual : 0) | (ascii ? asciiDocument : 0)
                                       | (timed ? timedTranscript : 0)));
        block->wordStart.push_back(uint32_t(block->words.size()));
        block->contentStart.push_back(uint32_t(block->contentWords.size()));
    }
    block->words.shrink_to_fit();
    block->contentWords.shrink_to_fit();
    block->contentBits.resize(n, {0, 0});
    for (size_t index = 0; index < n; ++index) {
        const SearchWords::Id* words = block->contentWordsOf(index);
        for (size_t k = 0; k < block->contentWordCount(index); ++k)
            block->contentBits[index][(words[k] >> 6) & 1] |= uint64_t(1) << (words[k] & 63);
    }
    block->sourceOf.resize(n);
    std::unordered_map<QString, uint32_t> sourceNumbers; // the distinct source ids, numbered in order of appearance
    for (size_t index = 0; index < n; ++index) {
        const QString& id = passages[index].source.id;
        if (index > 0 && passages[index - 1].source.id == id)
            block->sourceOf[index] = block->sourceOf[index - 1];
        else
            block->sourceOf[index] = sourceNumbers.try_emplace(id, uint32_t(sourceNumbers.size())).first->second;
    }
    std::vector<uint32_t> byId(n);
    for (size_t index = 0; index < n; ++index)
        byId[index] = uint32_t(index);
    std::stable_sort(byId.begin(), byId.end(), [&](uint32_t a, uint32_t b) {
        return SearchIndex::codePointLess(passages[a].id, passages[b].id);
    });
    if (n > 0) {
        const QString& first = passages.front().id;
        qsizetype shared = first.size();
        for (size_t index = 1; index < n && shared > 0; ++index) {
            const QString& id = passages[index].id;
            qsizetype k = 0;
            while (k < shared && k < id.size() && id[k] == first[k])
                ++k;
            shared = k;
        }
        block->idPrefix = uint32_t(shared);
    }
    block->idRank.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const bool same = k > 0 && passages[byId[k]].id == passages[byId[k - 1]].id;
        block->idRank[byId[k]] = same ? block->idRank[byId[k - 1]] : uint32_t(k);
    }
    packVectors(passages);
    codeVectors(passages, *block);
    block->passages = std::move(passages);
    return block;
}

SearchIndex::SearchIndex(QString cache, QString modelDirectory)
    : m_cache(std::move(cache)), m_embedder(std::move(modelDirectory)), m_published(std::make_shared<const std::vector<PassageBlockRef>>())
{
}

SearchPassage SearchIndex::fallbackPassage(const SearchSource& source)
{
    SearchPassage passage;
    passage.id = source.id + QStringLiteral(":name");
    passage.source = source;
    passage.text = unavailableText;
    return passage;
}

SearchPassage SearchIndex::pendingPassage(const SearchSource& source)
{
    SearchPassage passage;
    passage.id = source.id + QStringLiteral(":pending");
    passage.source = source;
    passage.source.text.clear();
    return passage;
}

QString SearchIndex::embeddingText(const SearchPassage& passage)
{
    return prefix(passage.source.meetingTitle, 100) + QStringLiteral(" | ") + prefix(passage.source.people, 120)
           + QStringLiteral(" | ") + prefix(passage.source.title, 80) + QLatin1Char('\n') + passage.text;
}

std::vector<PassageBlockRef> SearchIndex::published() const
{
    std::lock_guard lock(m_publishedLock);
    return *m_published;
}

size_t SearchIndex::passageCount() const
{
    size_t count = 0;
    for (const PassageBlockRef& block : published())
        count += block->passages.size();
    return count;
}

void SearchIndex::setPublished(std::vector<PassageBlockRef> blocks)
{
    auto next = std::make_shared<const std::vector<PassageBlockRef>>(std::move(blocks));
    std::lock_guard lock(m_publishedLock);
    m_published = std::move(next);
}

void SearchIndex::publishAll()
{
    std::vector<PassageBlockRef> blocks;
    blocks.reserve(m_indexed.size());
    for (const auto& [id, entry] : m_indexed)
        blocks.push_back(entry.passages);
    setPublished(std::move(blocks));
}

void SearchIndex::publish(const std::vector<SearchSource>& sources, const std::vector<QString>& fingerprints)
{
    std::vector<PassageBlockRef> blocks;
    blocks.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const auto found = m_indexed.find(sources[i].id);
        if (found != m_indexed.end() && found->second.fingerprint == fingerprints[i])
            blocks.push_back(found->second.passages);
        else {
            if (i >= m_pending.size())
                m_pending.resize(sources.size());
            if (!m_pending[i])
                m_pending[i] = PassageBlock::make({pendingPassage(sources[i])});
            blocks.push_back(m_pending[i]);
        }
    }
    setPublished(std::move(blocks));
}

std::optional<std::map<QString, SearchIndex::IndexedSearchSource>> SearchIndex::read(const QString& cache)
{
    QFile file(cache);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    FileStream stream(file);
    // Helpers make blocks beside the reading thread, within the thread budget of the process's pool.
    const int helpers = std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 0, 3);
    try {
        return IndexFileReader(&stream, file.size(), helpers).sources();
    } catch (const std::exception&) {
        // Whatever a damaged file makes the reading throw (no room for a block, a length no container takes)
        // is one more way of not reading: the file is rebuilt like any other damaged one.
        return std::nullopt;
    }
}

void SearchIndex::load()
{
    auto stored = read(m_cache);
    if (stored)
        m_indexed = std::move(*stored);
    else if (QFileInfo::exists(m_cache))
        // Logged once per damaged file: this refresh writes the file anew, so the next load reads it.
        qCWarning(lcSearch).noquote() << QStringLiteral("index file does not read (damaged, or of another build); "
                                                        "it is rebuilt");
#ifdef __GLIBC__
    // Reading leaves the freed records of every source behind in the heaps of the threads that made the blocks.
    malloc_trim(0);
#endif
}

SearchIndexState SearchIndex::prepare(const std::vector<SearchSource>& sources, bool semantic, const Progress& progress,
                                      const StopFlag& stop)
{
    const int n = int(sources.size());
    // However prepare ends, the file holds the last snapshot handed to the writer when it returns.
    struct WaitForWriter {
        Writer& writer;
        ~WaitForWriter() { writer.wait(); }
    } waitForWriter{m_writer};
    try {
        m_writer.drain();
    } catch (...) {
        // A periodic write of a refresh that has already ended; this refresh writes the file anew.
    }
    if (m_indexed.empty())
        load();

    std::set<QString> wanted;
    for (const SearchSource& source : sources)
        wanted.insert(source.id);
    for (auto it = m_indexed.begin(); it != m_indexed.end();) {
        if (wanted.count(it->first) == 0)
            it = m_indexed.erase(it);
        else
            ++it;
    }
    publishAll();
    persist();

    if (semantic)
        m_embedder.load(stop);

    // The snapshot's fingerprints, read once: publishing compares them with what is stored.
    std::vector<QString> fingerprints(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        fingerprints[i] = sources[i].fingerprint();
    m_pending.assign(sources.size(), nullptr);
    publish(sources, fingerprints);
    if (progress)
        progress(0, n);

    m_lastCutCount = 0;
    for (int j = 0; j < n; ++j) {
        throwIfStopped(stop);
        if (m_writer.failed())
            m_writer.drain(); // a periodic write failed: its error ends the refresh
        const SearchSource& source = sources[size_t(j)];
        const QString& fingerprint = fingerprints[size_t(j)];

        const auto stored = m_indexed.find(source.id);
        if (stored != m_indexed.end() && stored->second.fingerprint == fingerprint && !stored->second.warning) {
            bool embedded = true;
            if (semantic) {
                for (const SearchPassage& passage : stored->second.passages->passages)
                    embedded = embedded && !passage.vector.empty();
            }
            if (embedded) {
                if (progress)
                    progress(j + 1, n);
                continue;
            }
        }

        std::vector<SearchPassage> passages;
        bool warning = false;
        ++m_lastCutCount;
        try {
            passages = extract(source, semantic, stop);
            if (semantic) {
                for (SearchPassage& passage : passages) {
                    throwIfStopped(stop);
                    passage.vector = m_embedder.text(embeddingText(passage), false, stop);
                }
            }
        } catch (const LlamaModel::Cancelled&) {
            throw LlamaModel::Cancelled();
        } catch (...) {
            throwIfStopped(stop);
            passages = {fallbackPassage(source)};
            warning = true;
        }
        m_indexed[source.id] = IndexedSearchSource{fingerprint, PassageBlock::make(std::move(passages)), warning};
        publish(sources, fingerprints);
        if (progress)
            progress(j + 1, n);
        if (j % 12 == 0)
            m_writer.submit(m_indexed); // a copy of the map; the blocks are shared
        // Lets a query waiting for the processor run between two sources.
        QThread::yieldCurrentThread();
    }

    publish(sources, fingerprints);
    m_pending.clear();
    m_writer.drain();
    // When nothing was cut, the file already holds this state: it was written whole after the removed sources
    // were dropped, and nothing has changed since.
    if (m_lastCutCount > 0)
        persist();
#ifdef __GLIBC__
    // Cutting and reading the file leave much freed heap behind; it goes back to the system, so an idle app
    // holds the index and little more.
    malloc_trim(0);
#endif
    SearchIndexState state;
    for (const auto& [id, entry] : m_indexed) {
        state.passageCount += int(entry.passages->passages.size());
        state.warningCount += entry.warning ? 1 : 0;
    }
    return state;
}

SearchIndex::~SearchIndex() = default;

SearchIndex::Writer::~Writer()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SearchIndex::Writer::submit(std::map<QString, IndexedSearchSource> snapshot)
{
    {
        std::lock_guard lock(m_lock);
        m_waiting = std::move(snapshot);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SearchIndex::Writer::run()
{
    std::unique_lock lock(m_lock);
    while (true) {
        m_changed.wait(lock, [this] { return m_quit || m_waiting; });
        if (!m_waiting)
            return; // quitting with nothing left to write
        std::map<QString, IndexedSearchSource> snapshot = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            write(m_cache, snapshot);
        } catch (...) {
            error = std::current_exception();
        }
        snapshot.clear();
        lock.lock();
        m_writing = false;
        if (error && !m_error) {
            m_error = error;
            m_failed = true;
        }
        m_changed.notify_all();
    }
}

void SearchIndex::Writer::wait()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void SearchIndex::Writer::drain()
{
    wait();
    std::lock_guard lock(m_lock);
    if (m_error) {
        const std::exception_ptr error = m_error;
        m_error = nullptr;
        m_failed = false;
        std::rethrow_exception(error);
    }
}

void SearchIndex::persist() { write(m_cache, m_indexed); }

void SearchIndex::write(const QString& cache, const std::map<QString, IndexedSearchSource>& sources)
{
    SearchModelStore::makePrivate(QFileInfo(cache).absolutePath());
    QSaveFile file(cache);
    if (!file.open(QIODevice::WriteOnly))
        throw MivoError(QStringLiteral("The search index could not be saved: %1.").arg(file.errorString()));
    {
        ChunkedSink sink(file);
        QCborStreamWriter writer(&sink);
        writer.startMap(3);
        writer.append(QLatin1StringView("version"));
        writer.append(qint64(formatVersion));
        writer.append(QLatin1StringView("model"));
        writer.append(SearchModelStore::revision);
        writer.append(QLatin1StringView("sources"));
        writer.startMap(quint64(sources.size()));
        for (const auto& [id, entry] : sources) {
            writer.append(id);
            writer.startMap(3);
            writer.append(QLatin1StringView("fingerprint"));
            writer.append(entry.fingerprint);
            writer.append(QLatin1StringView("passages"));
            writer.startArray(quint64(entry.passages->passages.size()));
            for (const SearchPassage& passage : entry.passages->passages)
                SearchCoding::write(writer, passage);
            writer.endArray();
            writer.append(QLatin1StringView("warning"));
            writer.append(entry.warning);
            writer.endMap();
        }
        writer.endMap();
        writer.endMap();
        sink.flushToFile(); // a failed write leaves the save file in error, so the commit below fails
    }
    if (!file.commit())
        throw MivoError(QStringLiteral("The search index could not be saved: %1.").arg(file.errorString()));
    if (!QFile::setPermissions(cache, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw MivoError(QStringLiteral("The search index could not be made private."));
}

std::vector<SearchHit> SearchIndex::search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::vector<PassageBlockRef> blocks = published();
    const std::vector<RankCandidate> candidates = SearchIndex::candidates(blocks, kind);
    bool embed = semantic;
    if (embed && !trimmed.contains(QRegularExpression(QStringLiteral("\\s")))) {
        bool number = false;
        bool letter = false;
        for (const QChar c : trimmed) {
            number = number || c.isNumber();
            letter = letter || c.isLetter();
        }
        if (number && letter)
            embed = false; // one code-like word (Q3, AB-12) is matched by keywords only
    }
    std::vector<float> vector;
    if (embed)
        vector = m_embedder.text(trimmed, true, stop);
    throwIfStopped(stop);
    return rank(trimmed, candidates, vector);
}
