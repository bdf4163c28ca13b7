#include "search/SearchIndex.h"
#include "base/LogCategories.h"
#include "base/OutsideText.h"

#include "search/SearchIndexFile.h"
#include "search/TextRecogniser.h"
#include "summaries/LlamaModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <limits>
#include <map>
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


// The distinct words of a folded text, split as SearchIndex::tokens does it: their hashes (as qHash gives them
// for the word's text) and, once asked, whether each is a stop word. Words are views of the text and are told
// apart by a cheap hash before qHash is taken once per distinct word, so a text costs no allocation per word.
struct TextWords {
    std::vector<size_t> hashes;

    void scan(const char16_t* text, size_t size)
    {
        m_text = text;
        m_words.clear();
        m_cheap.clear();
        hashes.clear();
        m_seen.begin(size / 2);
        size_t start = 0;
        bool inWord = false;
        uint64_t cheap = 0;
        const auto add = [&](size_t end) {
            const auto word = std::make_pair(uint32_t(start), uint32_t(end - start));
            if (m_seen.insert(cheap, word, text)) {
                m_words.push_back(word);
                m_cheap.push_back(cheap);
            }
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

    // Word i's own hash (of its folded text, the same in every process and build).
    [[nodiscard]] uint64_t cheap(size_t i) const { return m_cheap[i]; }

    // The text of word i (the text must still be alive).
    [[nodiscard]] QString text(size_t i) const
    {
        const auto [at, length] = m_words[i];
        return QString(reinterpret_cast<const QChar*>(m_text + at), qsizetype(length));
    }

    // Whether word i is a stop word: its own hash among theirs (a sorted list of a few hundred, which stays in the
    // cache where a table of every word seen would not).
    [[nodiscard]] bool stop(size_t i) const;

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
    std::vector<uint64_t> m_cheap;                       // and its own hash
    WordSet m_seen;
};

// The own hashes of the stop words, sorted.
const std::vector<uint64_t>& stopHashes()
{
    static const std::vector<uint64_t> hashes = [] {
        std::vector<uint64_t> made;
        for (const QString& word : SearchIndex::stopWords()) {
            TextWords words;
            words.scan(reinterpret_cast<const char16_t*>(word.utf16()), size_t(word.size()));
            made.push_back(words.cheap(0));
        }
        std::sort(made.begin(), made.end());
        return made;
    }();
    return hashes;
}

bool TextWords::stop(size_t i) const
{
    const std::vector<uint64_t>& stops = stopHashes();
    return std::binary_search(stops.begin(), stops.end(), m_cheap[i]);
}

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
// `bits`, when given, gets bit (h % 128) of each word's own hash h: a summary that is the same in every process.
// `own`, when given, gets the words' own 32-bit hashes, sorted and distinct, as SearchWords::contentHashes gives
// them for the same text (what the index file keeps of a window's content words), so the writer need not scan the
// text again.
template <typename Ids, typename Own = std::vector<uint32_t>>
bool appendWordIds(std::initializer_list<const QString*> parts, bool skipStopWords, Ids& out,
                   std::array<uint64_t, 2>* bits = nullptr, Own* own = nullptr)
{
    thread_local std::vector<size_t> hashes;
    thread_local std::vector<std::pair<const TextWords*, size_t>> origins; // where each hash's word is
    thread_local TextWords joinedWords;
    hashes.clear();
    origins.clear();
    const auto take = [&](TextWords& words) {
        for (size_t i = 0; i < words.hashes.size(); ++i) {
            if (!skipStopWords || !words.stop(i)) {
                hashes.push_back(words.hashes[i]);
                origins.emplace_back(&words, i);
                if (bits) {
                    const uint64_t h = words.cheap(i) ^ (words.cheap(i) >> 29);
                    (*bits)[(h >> 6) & 1] |= uint64_t(1) << (h & 63);
                }
                if (own)
                    own->push_back(uint32_t(words.cheap(i) ^ (words.cheap(i) >> 32)));
            }
        }
    };
    const size_t ownFirst = own ? own->size() : 0;
    bool ascii = true;
    for (const QString* part : parts)
        ascii = ascii && SearchIndex::isAscii(*part);
    QString folded; // what joinedWords' words are views of: alive until the words' texts are interned below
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
        folded = SearchIndex::fold(joined);
        joinedWords.scan(reinterpret_cast<const char16_t*>(folded.utf16()), size_t(folded.size()));
        take(joinedWords);
    }
    if (own) {
        std::sort(own->begin() + qsizetype(ownFirst), own->end());
        own->erase(std::unique(own->begin() + qsizetype(ownFirst), own->end()), own->end());
    }
    std::vector<SearchWords::Id> ids
        = SearchWords::intern(hashes, [](size_t i) { return origins[i].first->text(origins[i].second); });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.insert(out.end(), ids.begin(), ids.end());
    return ascii;
}

// Every word of the process: its hash and folded text by id, and the ids by hash. A library of 10,000 meetings
// holds some 200,000 words, so nothing here costs an allocation per word: the ids sit in one open-addressed table
// (a slot holds an id + 1, 0 when empty; at most half the slots are taken), and the texts in one buffer that only
// grows (a text given late to a word interned without one goes at its end). Used under `wordsLock`.
class WordTable {
public:
    using Id = SearchWords::Id;

    [[nodiscard]] Id find(size_t hash) const
    {
        if (m_slots.empty())
            return SearchWords::none;
        const size_t mask = m_slots.size() - 1;
        for (size_t at = slotOf(hash) & mask;; at = (at + 1) & mask) {
            const uint32_t slot = m_slots[at];
            if (slot == 0)
                return SearchWords::none;
            if (m_hashes[slot - 1] == hash)
                return slot - 1;
        }
    }
    // The id of `hash`, numbered next when new.
    Id insert(size_t hash)
    {
        if (2 * (m_hashes.size() + 1) > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t at = slotOf(hash) & mask;; at = (at + 1) & mask) {
            const uint32_t slot = m_slots[at];
            if (slot == 0) {
                const auto id = Id(m_hashes.size());
                m_hashes.push_back(hash);
                m_texts.push_back({0, 0});
                m_slots[at] = id + 1;
                return id;
            }
            if (m_hashes[slot - 1] == hash)
                return slot - 1;
        }
    }
    [[nodiscard]] bool hasText(Id id) const { return m_texts[id].second != 0; }
    void setText(Id id, const QString& text)
    {
        m_texts[id] = {uint32_t(m_units.size()), uint32_t(text.size())};
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        m_units.insert(m_units.end(), units, units + text.size());
    }
    [[nodiscard]] QString text(Id id) const
    {
        if (id >= m_texts.size())
            return {};
        const auto [at, length] = m_texts[id];
        return QString(reinterpret_cast<const QChar*>(m_units.data() + at), qsizetype(length));
    }

private:
    // qHash's value spread over the table's bits (its low bits alone may cluster).
    static size_t slotOf(size_t hash) { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> 20); }
    void grow()
    {
        std::vector<uint32_t> grown(std::max<size_t>(1024, m_slots.size() * 2), 0);
        const size_t mask = grown.size() - 1;
        for (size_t id = 0; id < m_hashes.size(); ++id) {
            size_t at = slotOf(m_hashes[id]) & mask;
            while (grown[at] != 0)
                at = (at + 1) & mask;
            grown[at] = uint32_t(id + 1);
        }
        m_slots = std::move(grown);
    }

    std::vector<uint32_t> m_slots;
    std::vector<size_t> m_hashes;                      // by id
    std::vector<std::pair<uint32_t, uint32_t>> m_texts; // by id: start and length in `m_units` (0: no text)
    std::vector<char16_t> m_units;
};

std::mutex wordsLock;
WordTable& wordTable()
{
    static WordTable table;
    return table;
}
std::atomic<uint64_t> contents{0};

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

// The sources of a refresh cut on two threads: a helper thread works on the sources ahead of the one the
// refresh takes next, and the refresh's own thread works on the next one itself when the helper has not started
// it, or on one further ahead while the helper works on the next. Results are taken in order, so what is published and written is what one thread would make. At most `ahead`
// sources are cut before they are taken (bounding the memory their passages hold). Every method is called on the
// refresh's thread; the work runs on either thread, so it must touch nothing that only one thread may use.
struct MadeSource {
    std::vector<SearchPassage> passages;
    PassageBlockRef block; // made when the work makes it
    std::exception_ptr error;
};

template <typename Work> // MadeSource(size_t k)
class CutAhead {
public:
    using Made = MadeSource;

    // No helper thread for fewer than two sources, or once `stop` is set. `ended` is the refresh's own flag, which
    // the work watches too: set by the destructor (the refresh ends, however), so the helper leaves the source in
    // hand at its next step.
    CutAhead(size_t total, size_t ahead, SearchIndex::StopFlag stop, SearchIndex::StopFlag ended, Work work)
        : m_work(std::move(work)), m_stop(std::move(stop)), m_ended(std::move(ended)), m_ahead(ahead), m_slots(total)
    {
        if (total >= 2)
            m_thread = std::thread([this] { run(); });
    }
    ~CutAhead()
    {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_ended->store(true);
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join(); // after the step of the source it works on: the work sees `ended`
    }
    CutAhead(const CutAhead&) = delete;
    CutAhead& operator=(const CutAhead&) = delete;

    // Source k's result (k one more than the last taken, from 0). While the helper works on it, this thread works
    // on the next source no thread has started (within `ahead`), so both threads stay busy.
    Made take(size_t k)
    {
        std::unique_lock lock(m_lock);
        m_taken = k;
        m_changed.notify_all();
        while (!m_slots[k]) {
            if (m_next == k) {
                ++m_next; // not started: made here
                lock.unlock();
                return m_work(k);
            }
            if (m_next < m_slots.size() && m_next < k + m_ahead && !stopped()) {
                const size_t j = m_next++;
                lock.unlock();
                Made made = m_work(j);
                lock.lock();
                m_slots[j] = std::move(made);
                continue;
            }
            m_changed.wait(lock, [&] { return m_slots[k].has_value(); });
        }
        Made made = std::move(*m_slots[k]);
        m_slots[k].reset();
        return made;
    }

private:
    [[nodiscard]] bool stopped() const { return (m_stop && m_stop->load()) || m_ended->load(); }

    void run()
    {
        std::unique_lock lock(m_lock);
        while (true) {
            m_changed.wait(lock, [&] { return m_quit || m_next >= m_slots.size() || m_next < m_taken + m_ahead; });
            if (m_quit || m_next >= m_slots.size() || stopped())
                return;
            const size_t k = m_next++;
            lock.unlock();
            Made made = m_work(k);
            lock.lock();
            m_slots[k] = std::move(made);
            m_changed.notify_all();
        }
    }

    Work m_work;
    SearchIndex::StopFlag m_stop;
    SearchIndex::StopFlag m_ended;
    size_t m_ahead;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::optional<Made>> m_slots;
    size_t m_next = 0;  // the first source no thread has started
    size_t m_taken = 0; // the source the refresh takes next
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

std::vector<SearchWords::Id> SearchWords::intern(const std::vector<size_t>& hashes, const std::function<QString(size_t)>& text)
{
    std::vector<Id> ids;
    ids.reserve(hashes.size());
    std::lock_guard lock(wordsLock);
    WordTable& table = wordTable();
    for (size_t i = 0; i < hashes.size(); ++i) {
        const Id id = table.insert(hashes[i]);
        if (text && !table.hasText(id))
            table.setText(id, text(i));
        ids.push_back(id);
    }
    return ids;
}

QString SearchWords::text(Id id)
{
    std::lock_guard lock(wordsLock);
    return wordTable().text(id);
}

uint64_t PassageBlock::newContent() { return ++contents; }

SourceFingerprint::SourceFingerprint(const QString& text)
{
    // Only the form SearchSource::fingerprint writes is packed: upper-case digits would not come back as they were.
    const bool packed = text.size() == qsizetype(2 * m_bytes.size()) && std::all_of(text.begin(), text.end(), [](QChar c) {
                            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                        });
    if (packed) {
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
        m_other = digits();
    } else if (!text.isEmpty()) {
        m_other = new QString(text);
    }
}

const QString* SourceFingerprint::digits()
{
    static const QString mark;
    return &mark;
}

QString SourceFingerprint::text() const
{
    if (m_other == nullptr)
        return {};
    if (m_other != digits())
        return *m_other;
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size())).toHex());
}

bool SourceFingerprint::operator==(const SourceFingerprint& other) const
{
    const bool packed = m_other == digits();
    if (packed || other.m_other == digits())
        return packed && other.m_other == digits() && m_bytes == other.m_bytes;
    return text() == other.text();
}

void PassageBlock::dropEmptyColumns()
{
    if (std::all_of(times.begin(), times.end(), [](double t) { return t == 0 && !std::signbit(t); }))
        times = {};
    if (std::all_of(contentBits.begin(), contentBits.end(), [](const auto& bits) { return bits[0] == 0 && bits[1] == 0; }))
        contentBits = {};
}

void SearchWords::contentWords(const QString& text, std::vector<Id>& out) { appendWordIds({&text}, true, out); }

void SearchWords::contentHashes(const QString& text, std::vector<uint64_t>& out)
{
    thread_local TextWords words;
    const QString folded = SearchIndex::fold(text);
    words.scan(reinterpret_cast<const char16_t*>(folded.utf16()), size_t(folded.size()));
    const size_t first = out.size();
    for (size_t i = 0; i < words.hashes.size(); ++i) {
        if (!words.stop(i)) {
            const uint64_t hash = words.cheap(i);
            out.push_back(uint32_t(hash ^ (hash >> 32))); // 32 bits: what the index file keeps of them
        }
    }
    std::sort(out.begin() + qsizetype(first), out.end());
    out.erase(std::unique(out.begin() + qsizetype(first), out.end()), out.end());
}

SearchWords::Id SearchWords::find(size_t hash)
{
    std::lock_guard lock(wordsLock);
    return wordTable().find(hash);
}

std::shared_ptr<const PassageBlock> PassageBlock::make(std::vector<SearchPassage> passages)
{
    auto block = std::make_shared<PassageBlock>();
    const size_t n = passages.size();
    block->count = uint32_t(n);
    block->content = newContent();
    block->wordStart.reserve(n + 1);
    std::vector<uint32_t> contentStart{0};
    contentStart.reserve(n + 1);
    std::vector<uint32_t> lengths;
    lengths.reserve(n);
    block->dates.reserve(n);
    block->kinds.reserve(n);
    block->times.reserve(n);
    block->flags.reserve(n);
    block->contentBits.reserve(n);
    block->wordStart.push_back(0);
    block->contentHashStart.reserve(n + 1);
    block->contentHashStart.push_back(0);
    for (size_t index = 0; index < n; ++index) {
        SearchPassage& passage = passages[index];
        if (index > 0 && passage.source == passages[index - 1].source)
            passage.source = passages[index - 1].source; // one copy of the source's texts for the whole block
        lengths.push_back(uint32_t(SearchIndex::characters(passage.text)));
        block->dates.push_back(passage.source.date.isValid() ? passage.source.date.toMSecsSinceEpoch()
                                                             : std::numeric_limits<qint64>::min());
        block->kinds.push_back(passage.source.kind);
        block->times.push_back(passage.seconds.value_or(0));
        const bool timed = passage.source.kind == SearchKind::transcript && passage.seconds;
        std::array<uint64_t, 2> bits{0, 0};
        if (timed)
            appendWordIds({&passage.text}, true, block->contentWords, &bits, &block->contentHashes);
        block->contentBits.push_back(bits);
        const bool ascii = appendWordIds(
            {&passage.source.meetingTitle, &passage.source.people, &passage.source.title, &passage.text}, false,
            block->words);
        block->flags.push_back(uint8_t((passage.visual ? visual : 0) | (ascii ? asciiDocument : 0)
                                       | (timed ? timedTranscript : 0)));
        block->wordStart.push_back(uint32_t(block->words.size()));
        contentStart.push_back(uint32_t(block->contentWords.size()));
        block->contentHashStart.push_back(uint32_t(block->contentHashes.size()));
    }
    block->lengths = lengths;
    if (!block->contentWords.empty())
        block->contentStart = contentStart;
    block->dropEmptyColumns();
    block->words.shrink_to_fit();
    block->contentWords.shrink_to_fit();
    block->contentHashes.shrink_to_fit();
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
        block->prefixText = first.left(shared);
    }
    std::vector<uint32_t> idRank(n);
    for (size_t k = 0; k < n; ++k) {
        const bool same = k > 0 && passages[byId[k]].id == passages[byId[k - 1]].id;
        idRank[byId[k]] = same ? idRank[byId[k - 1]] : uint32_t(k);
    }
    block->idRank = idRank;
    packVectors(passages);
    codeVectors(passages, *block);
    block->passages = std::move(passages);
    return block;
}

SearchIndex::SearchIndex(QString cache, QString modelDirectory)
    : m_cache(std::move(cache)), m_file(std::make_unique<SearchIndexFile>(m_cache)),
      m_embedder(std::move(modelDirectory)), m_recogniser(std::make_unique<TextRecogniser>()), m_published(std::make_shared<std::vector<PassageBlockRef>>())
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

std::vector<uint32_t> SearchIndex::vectorSharing(const std::vector<SearchPassage>& passages)
{
    const size_t n = passages.size();
    std::vector<uint32_t> takes(n);
    for (size_t i = 0; i < n; ++i)
        takes[i] = uint32_t(i);
    // The same embedding text: the first passage's vector.
    std::unordered_map<QString, uint32_t> byText;
    std::vector<bool> repeated(n, false);
    for (size_t i = 0; i < n; ++i) {
        const auto [found, added] = byText.try_emplace(embeddingText(passages[i]), uint32_t(i));
        if (!added) {
            takes[i] = found->second;
            repeated[i] = true;
        }
    }

    // Timed transcript windows, longest first (ties in cutting order).
    std::vector<uint32_t> windows;
    for (size_t i = 0; i < n; ++i) {
        const SearchPassage& p = passages[i];
        if (!repeated[i] && p.source.kind == SearchKind::transcript && p.seconds && !p.visual)
            windows.push_back(uint32_t(i));
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [&](uint32_t a, uint32_t b) { return passages[a].text.size() > passages[b].text.size(); });
    // The windows that take their own vector, by their start (a long recording has many; only those near a
    // window are compared with it), with their lines.
    std::multimap<double, std::pair<uint32_t, QSet<QStringView>>> leaders;
    constexpr double near = 90;
    for (const uint32_t i : windows) {
        const SearchPassage& p = passages[i];
        const double seconds = *p.seconds;
        const QList<QStringView> lines = QStringView(p.text).split(QLatin1Char('\n'));
        qsizetype whole = 0;
        for (const QStringView line : lines)
            whole += line.size();
        uint32_t best = uint32_t(i);
        qsizetype bestCovered = 0;
        for (auto it = leaders.lower_bound(seconds - near); it != leaders.end() && it->first <= seconds + near; ++it) {
            qsizetype covered = 0;
            for (const QStringView line : lines) {
                if (it->second.second.contains(line))
                    covered += line.size();
            }
            if (covered > bestCovered) {
                bestCovered = covered;
                best = it->second.first;
            }
        }
        if (bestCovered > 0 && 2 * bestCovered >= whole) {
            takes[i] = best;
            continue;
        }
        QSet<QStringView> own;
        for (const QStringView line : lines)
            own.insert(line);
        leaders.emplace(seconds, std::make_pair(i, std::move(own)));
    }
    return takes;
}

void SearchIndex::embed(std::vector<SearchPassage>& passages, SearchEmbedder& embedder, const StopFlag& stop)
{
    const std::vector<uint32_t> takes = vectorSharing(passages);
    std::vector<uint32_t> own;
    for (size_t i = 0; i < passages.size(); ++i) {
        if (takes[i] == i)
            own.push_back(uint32_t(i));
    }
    // A few calls' worth at a time, so a stop is seen between them and no list of every text is held.
    constexpr size_t step = 8;
    for (size_t at = 0; at < own.size(); at += step) {
        throwIfStopped(stop);
        std::vector<QString> texts;
        const size_t end = std::min(own.size(), at + step);
        for (size_t k = at; k < end; ++k)
            texts.push_back(embeddingText(passages[own[k]]));
        std::vector<std::vector<float>> vectors = embedder.texts(texts, false, stop);
        for (size_t k = at; k < end; ++k)
            passages[own[k]].vector = SearchVector(std::move(vectors[k - at]));
    }
    for (size_t i = 0; i < passages.size(); ++i) {
        if (takes[i] != i)
            passages[i].vector = passages[takes[i]].vector;
    }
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
        count += block->size();
    return count;
}

void SearchIndex::setPublished(std::vector<PassageBlockRef> blocks)
{
    auto next = std::make_shared<std::vector<PassageBlockRef>>(std::move(blocks));
    std::lock_guard lock(m_publishedLock);
    m_published = std::move(next);
}

void SearchIndex::publishSource(const QString& id, const std::vector<SearchSource>& sources,
                                const std::vector<SourceFingerprint>& fingerprints)
{
    const auto places = m_places.find(id);
    if (places == m_places.end())
        return;
    const auto stored = m_indexed.find(id);
    // As `publish` takes them: the stored passages when their fingerprint is the source's, else its placeholder.
    std::vector<PassageBlockRef> blocks;
    for (const uint32_t place : places->second) {
        if (stored != m_indexed.end() && stored->second.fingerprint == fingerprints[place]) {
            blocks.push_back(stored->second.passages);
            continue;
        }
        if (place >= m_pending.size())
            m_pending.resize(sources.size());
        if (!m_pending[place])
            m_pending[place] = PassageBlock::make({pendingPassage(sources[place])});
        blocks.push_back(m_pending[place]);
    }
    std::lock_guard lock(m_publishedLock);
    m_view.reset(); // made for a list as it was
    if (m_published.use_count() > 1) {
        m_published = std::make_shared<std::vector<PassageBlockRef>>(*m_published);
    } else {
        // Whoever held the list last is done with it before it changes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (places->second[k] < m_published->size())
            (*m_published)[places->second[k]] = std::move(blocks[k]);
    }
}

void SearchIndex::publishAll()
{
    std::vector<PassageBlockRef> blocks;
    blocks.reserve(m_indexed.size());
    for (const auto& [id, entry] : m_indexed)
        blocks.push_back(entry.passages);
    setPublished(std::move(blocks));
}

void SearchIndex::publish(const std::vector<SearchSource>& sources, const std::vector<SourceFingerprint>& fingerprints)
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
    try {
        return SearchIndexFile(cache).load();
    } catch (const std::exception&) {
        // No room for what a damaged file claims is one more way of not reading: it is rebuilt like any other.
        return std::nullopt;
    }
}

void SearchIndex::load()
{
    std::optional<std::map<QString, IndexedSearchSource>> stored;
    try {
        stored = m_file->load();
    } catch (const std::exception&) {
    }
    if (stored)
        m_indexed = std::move(*stored);
    else if (QFileInfo::exists(m_cache))
        // Logged once per damaged file: this refresh writes the file anew, so the next load reads it.
        qCWarning(lcSearch).noquote() << QStringLiteral("index file does not read (damaged, or of another build); "
                                                        "it is rebuilt");
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void SearchIndex::forgetDamaged()
{
    m_writer.wait();
    qCWarning(lcSearch).noquote() << QStringLiteral("index file is damaged; it is rebuilt");
    m_file->forget();
    m_indexed.clear();
}

std::vector<QString> SearchIndex::takeWritten()
{
    return adopt(m_writer.takeWritten());
}

std::vector<QString> SearchIndex::adopt(std::vector<std::pair<QString, PassageBlockRef>> written)
{
    std::vector<QString> taken;
    for (auto& [id, block] : written) {
        const auto found = m_indexed.find(id);
        if (found != m_indexed.end() && found->second.passages->content == block->content
            && found->second.passages != block) {
            found->second.passages = std::move(block);
            taken.push_back(id);
        }
    }
    return taken;
}

SearchIndexState SearchIndex::prepare(const std::vector<SearchSource>& sources, bool semantic, const Progress& progress,
                                      const StopFlag& stop)
{
    const int n = int(sources.size());
    // However prepare ends, the file holds the last snapshot handed to the writer when it returns.
    struct WaitForWriter {
        Writer& writer;
        TextRecogniser& recogniser;
        ~WaitForWriter()
        {
            writer.wait();
            writer.stopOnError(nullptr);
            recogniser.keepOne(); // the cut's threads are done with theirs
        }
    } waitForWriter{m_writer, *m_recogniser};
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
    if (m_file->earlier()) {
        // A file of the version before is written anew (its records and vectors copied as they are, its postings
        // made again from its own), while its sources are searched as they were read; its progress is the
        // refresh's first.
        m_writer.wait();
        try {
            adopt(m_file->rewrite(m_indexed, progress, stop));
        } catch (const IndexFileDamaged&) {
            // Its sources are cut again below, as for a file that does not read.
            forgetDamaged();
        }
        takeWritten();
    } else {
        try {
            persist();
        } catch (const IndexFileDamaged&) {
            forgetDamaged();
        }
    }

    if (semantic)
        m_embedder.load(stop);

    // The snapshot's fingerprints, read once: publishing compares them with what is stored.
    std::vector<SourceFingerprint> fingerprints(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        fingerprints[i] = sources[i].fingerprint();
    m_pending.assign(sources.size(), nullptr);
    m_places.clear();
    for (size_t i = 0; i < sources.size(); ++i)
        m_places[sources[i].id].push_back(uint32_t(i));
    publish(sources, fingerprints);

    // The sources to cut: new or changed ones (by fingerprint), and in meaning mode those stored without their
    // vectors. A source stored with a warning is settled while its fingerprint holds: the fingerprint covers its
    // file's size, time and number, so a file that comes back or changes is cut again, and one still missing
    // is not read again at every launch. Progress counts only these.
    std::vector<int> toCut;
    for (int j = 0; j < n; ++j) {
        const auto stored = m_indexed.find(sources[size_t(j)].id);
        if (stored != m_indexed.end() && stored->second.fingerprint == fingerprints[size_t(j)]) {
            bool embedded = true;
            if (semantic && !stored->second.warning) {
                const PassageBlock& block = *stored->second.passages;
                for (size_t i = 0; i < block.size() && embedded; ++i)
                    embedded = !block.vectorOf(i, false).empty();
            }
            if (embedded)
                continue;
        }
        toCut.push_back(j);
    }
    // Newest first: the meetings a user looks for most are searchable first, above all while a large library is
    // embedded (a source without a date comes last; equal dates keep the snapshot's order).
    std::stable_sort(toCut.begin(), toCut.end(), [&](int a, int b) {
        const QDateTime& left = sources[size_t(a)].date;
        const QDateTime& right = sources[size_t(b)].date;
        if (left.isValid() != right.isValid())
            return left.isValid();
        return left.isValid() && left > right;
    });
    const int total = int(toCut.size());
    if (progress)
        progress(0, total);

    m_lastCutCount = 0;
    // Reading and cutting a source's passages (and, without meaning search, making its block) run on two threads;
    // embedding stays on this one, with the model. A meeting's sources are one long transcript and a few short
    // ones: the reach ahead spans several meetings, so that while the helper cuts one transcript this thread cuts
    // the next one (with a reach of a single meeting it would only ever find the short sources left to it).
    // A failed periodic write, or the refresh ending any other way, ends the sources in hand on either thread.
    const StopFlag ended = std::make_shared<std::atomic<bool>>(false);
    m_writer.stopOnError(ended);
    CutAhead ahead(size_t(total), 16, stop, ended, [&](size_t k) {
        MadeSource made;
        try {
            made.passages = extract(sources[size_t(toCut[k])], semantic, stop, ended);
            // What a file says is outside text: its direction controls are not kept, so no view shows them.
            for (SearchPassage& passage : made.passages)
                passage.text = OutsideText::withoutOverrides(passage.text);
            if (!semantic)
                made.block = PassageBlock::make(std::move(made.passages));
        } catch (...) {
            made.error = std::current_exception();
        }
        return made;
    });
    // Periodic writes: often enough that a stopped cut keeps most of its work (every dozen sources once a minute
    // has passed), rarely enough that a long keyword cut writes seven times in all. Each write adds the postings of
    // its sources as a run of their own; fewer runs than the file's merge fan-out are never merged, and the runs
    // that merges supersede are bytes written for nothing, which the last write would then write again as a whole
    // new file. Past four fifths the writes come closer together: the refresh waits for the one in progress and
    // makes the last itself, so what is left for them is a few percent of the cut, not a fifth of it.
    const int writeEvery = std::max(12, total / 5);
    constexpr std::array<double, 2> lastWrites{0.9, 0.97}; // of the sources to cut
    size_t nextMark = 0;
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    int unwritten = 0;
    // A periodic write's error ends the refresh; one that met a damaged file leaves the next to cut every source.
    const auto drain = [this] {
        try {
            m_writer.drain();
        } catch (const IndexFileDamaged&) {
            forgetDamaged();
            throw;
        }
    };
    for (int k = 0; k < total; ++k) {
        throwIfStopped(stop);
        if (m_writer.failed())
            drain(); // a periodic write failed: its error ends the refresh
        const int j = toCut[size_t(k)];
        const SearchSource& source = sources[size_t(j)];
        const SourceFingerprint& fingerprint = fingerprints[size_t(j)];

        PassageBlockRef block;
        bool warning = false;
        ++m_lastCutCount;
        try {
            MadeSource made = ahead.take(size_t(k));
            if (made.error)
                std::rethrow_exception(made.error);
            block = std::move(made.block);
            if (!block) {
                if (semantic)
                    embed(made.passages, m_embedder, stop);
                block = PassageBlock::make(std::move(made.passages));
            }
        } catch (const LlamaModel::Cancelled&) {
            if (m_writer.failed())
                drain(); // the write error ended the source: it is what the refresh reports
            throw LlamaModel::Cancelled();
        } catch (...) {
            throwIfStopped(stop);
            block = PassageBlock::make({fallbackPassage(source)});
            warning = true;
        }
        m_indexed[source.id] = IndexedSearchSource{fingerprint, std::move(block), warning};
        // The blocks written meanwhile read their passages from the file from now on. Only these and the source
        // just cut changed since the last publish, so only their places are published again.
        for (const QString& id : takeWritten())
            publishSource(id, sources, fingerprints);
        publishSource(source.id, sources, fingerprints);
        if (progress)
            progress(k + 1, total);
        bool due = ++unwritten >= writeEvery && k + 1 < int(double(total) * 0.8);
        while (nextMark < lastWrites.size() && k + 1 >= int(double(total) * lastWrites[nextMark])) {
            ++nextMark;
            due = true;
        }
        if (k == 0 || (unwritten >= 12 && (due || sinceWrite.elapsed() >= 60000))) {
            m_writer.submit(m_indexed); // a copy of the map; the blocks are shared
            unwritten = 0;
            sinceWrite.restart();
        }
        // Lets a query waiting for the processor run between two sources.
        QThread::yieldCurrentThread();
    }

    // The last write below holds everything a periodic write not yet started would: only the one in progress is
    // waited for.
    if (m_lastCutCount > 0)
        m_writer.dropWaiting();
    try {
        m_writer.drain();
        // When nothing was cut, the file already holds this state: it was written after the removed sources were
        // dropped, and nothing has changed since.
        if (m_lastCutCount > 0) {
            m_writer.wait();
            // The blocks of the periodic writes first: taken after the last write's, they would replace the blocks
            // of a whole new file it made with those of the file it replaced (the same passages, but read from a
            // file no longer in place, whose bytes stay on disk while they are held).
            takeWritten();
            adopt(m_file->write(m_indexed, /*settled*/ true));
        }
    } catch (const IndexFileDamaged&) {
        // This refresh fails; the next cuts every source again.
        forgetDamaged();
        throw;
    }
    takeWritten();
    publish(sources, fingerprints);
    m_pending.clear();
    m_places.clear();
#ifdef __GLIBC__
    // Cutting and reading the file leave much freed heap behind; it goes back to the system, so an idle app
    // holds the index and little more.
    malloc_trim(0);
#endif
    SearchIndexState state;
    for (const auto& [id, entry] : m_indexed) {
        state.passageCount += int(entry.passages->size());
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

void SearchIndex::Writer::stopOnError(StopFlag flag)
{
    std::lock_guard lock(m_lock);
    m_stopOnError = std::move(flag);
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
        SearchIndexFile::Written written;
        try {
            written = m_file.write(snapshot);
        } catch (...) {
            error = std::current_exception();
        }
        snapshot.clear();
        lock.lock();
        m_writing = false;
        m_written.insert(m_written.end(), std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
        if (error && !m_error) {
            m_error = error;
            m_failed = true;
            if (m_stopOnError)
                m_stopOnError->store(true);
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

void SearchIndex::Writer::dropWaiting()
{
    std::lock_guard lock(m_lock);
    m_waiting.reset();
    m_changed.notify_all();
}

std::vector<std::pair<QString, PassageBlockRef>> SearchIndex::Writer::takeWritten()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_written, {});
}

void SearchIndex::persist()
{
    m_writer.wait(); // the file is written by one thread at a time
    adopt(m_file->write(m_indexed));
    takeWritten();
}

void SearchIndex::write(const QString& cache, const std::map<QString, IndexedSearchSource>& sources)
{
    SearchIndexFile(cache).rewrite(sources);
}
