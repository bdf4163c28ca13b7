// Ranking of one query: weighted keywords blended with text and picture similarity, thresholds, order, and the
// drop of transcript passages that repeat a better one.
#include "search/SearchIndex.h"
#include "search/SearchIndexFile.h"
#include "summaries/LlamaModel.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <deque>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>
#include <unordered_set>

namespace {

const QSet<QString>& stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"the", "a", "an", "and", "or", "is", "was", "were", "to", "of", "for", "in", "on", "with", "we", "i",
              "me", "my", "our", "find", "show", "what", "when", "where", "how", "did", "do", "can", "about", "which",
              "why", "who", "that", "this", "they", "their", "them", "us", "it", "its", "as", "at", "be", "been",
              "are", "has", "have", "had", "does", "could", "would", "should", "from", "than", "before", "after",
              "instead", "each", "any", "there", "more", "get", "some"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

const QSet<QString>& questionWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : {"who", "what", "why", "how", "when", "where", "which", "did", "was", "were", "could",
                                 "would", "should", "can", "is", "are", "has", "have", "do", "does"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

const QSet<QString>& visualWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : {"image", "images", "photo", "photos", "photograph", "screenshot", "screenshots",
                                 "picture", "pictures", "diagram", "chart", "illustration", "frame"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

constexpr double textThreshold = 0.68;
constexpr double keywordFloor = 0.65;
constexpr double nearCompleteShare = 0.8;
constexpr double keywordWeight = 0.06;
constexpr double phraseBonus = 0.04;
constexpr double duplicateWindow = 90;
constexpr size_t duplicateSize = 4;
constexpr double duplicateOverlap = 0.9;

// Single-precision dot product in eight running sums, so the compiler can keep them in vector registers (one
// AVX2 register where the processor has it; multiplies and adds stay separate, so every build sums alike).
__attribute__((target_clones("avx2", "default"))) double dot(const std::vector<float>& a, const SearchVector& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const size_t n = a.size();
    const float* x = a.data();
    const float* y = b.data();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k)
            sums[k] += x[i + size_t(k)] * y[i + size_t(k)];
    }
    float sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < n; ++i)
        sum += x[i] * y[i];
    return double(sum);
}

// Which similarities of the candidates [begin, end) may reach their thresholds, as the vectors' codes tell:
// bit 1 the text vector's, bit 2 the picture vector's. Only the codes are read, in one pass, so the full-precision
// vectors are read only for the few candidates that may pass. A vector without codes, or of another length than
// the query (its similarity is 0 then), is marked as one that may.
std::vector<uint8_t> reachable(const VectorCodes::Query& stage, const std::vector<RankCandidate>& candidates, size_t begin,
                               size_t end, double textThreshold, double pictureThreshold)
{
    std::vector<uint8_t> bits(end - begin, 0);
    for (size_t index = begin; index < end; ++index) {
        const PassageBlock& block = *candidates[index].block;
        const uint32_t at = candidates[index].index;
        uint8_t may = 0;
        for (const bool picture : {false, true}) {
            const VectorCodes::Code& code = block.codeOf(at, picture);
            if (!code.coded() || code.size != stage.size()
                || stage.mayReach(block.codesOf(code), code, picture ? pictureThreshold : textThreshold))
                may |= picture ? 2 : 1;
        }
        bits[index - begin] = may;
    }
    return bits;
}

bool containsWord(const SearchWords::Id* sorted, size_t count, SearchWords::Id word)
{
    return std::binary_search(sorted, sorted + count, word);
}

// Runs `work(begin, end, slice)` over [0, n) in `slices` contiguous slices, the first on this thread.
template <typename Work>
void inSlices(size_t n, size_t slices, const Work& work)
{
    if (slices <= 1) {
        work(size_t(0), n, size_t(0));
        return;
    }
    const size_t step = (n + slices - 1) / slices;
    std::vector<std::thread> workers;
    for (size_t k = 1; k < slices; ++k)
        workers.emplace_back([&work, n, step, k] { work(std::min(n, k * step), std::min(n, (k + 1) * step), k); });
    work(0, std::min(n, step), 0);
    for (std::thread& worker : workers)
        worker.join();
}

// Slices for a list of `n` passages: one for short lists, else up to four (never more threads than the global
// pool is allowed).
size_t slicesFor(size_t n)
{
    if (n < 20000)
        return 1;
    return size_t(std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, 4));
}

char16_t lowerAscii(char16_t c) { return char16_t(c + (char16_t(c - u'A') < 26 ? 32 : 0)); }

// Whether the ASCII `text` holds the lower-case ASCII `needle`, ignoring case: UTF-16 units, or the bytes of an
// ASCII text (a cold record's UTF-8), without a lowered copy. Places where the needle's first and last units both
// match are found a register at a time, then compared whole.
template <typename Unit>
bool containsIgnoringCase(const Unit* text, size_t n, std::type_identity_t<std::basic_string_view<Unit>> needle)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    const auto lower = [](Unit c) { return Unit(c + (std::make_unsigned_t<Unit>(c - Unit('A')) < 26 ? 32 : 0)); };
    const size_t m = needle.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const auto matchesAt = [&](size_t at) {
        for (size_t k = 0; k < m; ++k) {
            if (lower(text[at + k]) != needle[k])
                return false;
        }
        return true;
    };
    size_t i = 0;
#if defined(__SSE2__)
    // A lower-case letter also matches its capital: both give the letter once bit 0x20 is set.
    constexpr size_t lanes = 16 / sizeof(Unit);
    const auto caseBit = [](Unit c) { return std::make_unsigned_t<Unit>(c - Unit('a')) < 26 ? 0x20 : 0; };
    const auto splat = [](int value) { return sizeof(Unit) == 1 ? _mm_set1_epi8(char(value)) : _mm_set1_epi16(short(value)); };
    const auto equal = [](__m128i x, __m128i y) { return sizeof(Unit) == 1 ? _mm_cmpeq_epi8(x, y) : _mm_cmpeq_epi16(x, y); };
    const __m128i first = splat(int(needle[0]));
    const __m128i last = splat(int(needle[m - 1]));
    const __m128i firstCase = splat(caseBit(needle[0]));
    const __m128i lastCase = splat(caseBit(needle[m - 1]));
    for (; i + m - 1 + lanes <= n; i += lanes) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        const __m128i both = _mm_and_si128(equal(_mm_or_si128(heads, firstCase), first),
                                           equal(_mm_or_si128(tails, lastCase), last));
        unsigned bits = unsigned(_mm_movemask_epi8(both)); // one bit per byte: sizeof(Unit) bits per unit
        while (bits != 0) {
            const unsigned lane = unsigned(__builtin_ctz(bits)) / sizeof(Unit);
            if (matchesAt(i + lane))
                return true;
            bits &= ~(((1u << sizeof(Unit)) - 1) << (sizeof(Unit) * lane));
        }
    }
#endif
    for (; i + m <= n; ++i) {
        if (matchesAt(i))
            return true;
    }
    return false;
}

std::u16string_view unitsOf(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size())};
}

// Whether `x` sorts before `y` comparing by Unicode code point: UTF-16 order once surrogates are moved above the
// units from U+E000 up.
bool unitsBefore(std::u16string_view x, std::u16string_view y)
{
    const auto key = [](char16_t c) { return c >= 0xD800 ? char16_t(c >= 0xE000 ? c - 0x800 : c + 0x2000) : c; };
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return key(x[i]) < key(y[i]);
    }
    return x.size() < y.size();
}

// The phrase test of ASCII documents (meeting title, people, title and text joined by spaces) against a lower-case
// ASCII query, without joining them: the lowered lead (the fields before the text, and the space after them) is
// kept while passages share their source's fields, with the ways a match can begin in its last units and go on
// into the text; a passage then costs a search of its text and a look at its first few units.
class AsciiPhrase {
public:
    explicit AsciiPhrase(std::u16string_view needle) : m_needle(needle), m_needleBytes(needle.begin(), needle.end()) {}

    // The same test of a passage of a cold block: its source and its text's bytes as its record holds them (the
    // UTF-8 of an ASCII text is that text).
    bool foundIn(const SearchSource& s, std::string_view text)
    {
        if (!sameText(m_meetingTitle, s.meetingTitle) || !sameText(m_people, s.people) || !sameText(m_title, s.title))
            keepLead(s);
        if (m_inLead)
            return true;
        for (const size_t matched : m_leadEnds) {
            const size_t rest = m_needle.size() - matched;
            if (text.size() < rest)
                continue;
            size_t k = 0;
            while (k < rest && lowerAscii(char16_t(uint8_t(text[k]))) == m_needle[matched + k])
                ++k;
            if (k == rest)
                return true;
        }
        return containsIgnoringCase(text.data(), text.size(), m_needleBytes);
    }

    bool foundIn(const SearchPassage& passage)
    {
        const SearchSource& s = passage.source;
        if (!sameText(m_meetingTitle, s.meetingTitle) || !sameText(m_people, s.people) || !sameText(m_title, s.title))
            keepLead(s);
        if (m_inLead)
            return true;
        const std::u16string_view text = unitsOf(passage.text);
        for (const size_t matched : m_leadEnds) {
            // The lead ends with the needle's first `matched` units: the text must begin with the rest.
            const size_t rest = m_needle.size() - matched;
            if (text.size() < rest)
                continue;
            size_t k = 0;
            while (k < rest && lowerAscii(text[k]) == m_needle[matched + k])
                ++k;
            if (k == rest)
                return true;
        }
        return containsIgnoringCase(text.data(), text.size(), m_needle);
    }

private:
    // The same units: shared source fields share their buffers.
    static bool sameText(std::u16string_view kept, const QString& now)
    {
        return kept.data() == reinterpret_cast<const char16_t*>(now.constData()) && kept.size() == size_t(now.size());
    }

    void keepLead(const SearchSource& s)
    {
        m_meetingTitle = unitsOf(s.meetingTitle);
        m_people = unitsOf(s.people);
        m_title = unitsOf(s.title);
        m_lead.clear();
        for (const std::u16string_view part : {m_meetingTitle, m_people, m_title}) {
            for (const char16_t c : part)
                m_lead.push_back(lowerAscii(c));
            m_lead.push_back(u' ');
        }
        m_inLead = containsIgnoringCase(m_lead.data(), m_lead.size(), m_needle);
        // A match that begins in the lead and ends in the text begins in its last needle-length-less-one units.
        m_leadEnds.clear();
        const std::u16string_view lead(m_lead);
        for (size_t matched = 1; matched < m_needle.size() && matched <= lead.size(); ++matched) {
            if (lead.substr(lead.size() - matched) == m_needle.substr(0, matched))
                m_leadEnds.push_back(matched);
        }
    }

    std::u16string_view m_needle;
    std::string m_needleBytes; // the needle's units as bytes (it is ASCII)
    std::u16string_view m_meetingTitle{nullptr, 0};
    std::u16string_view m_people;
    std::u16string_view m_title;
    std::u16string m_lead;
    std::vector<size_t> m_leadEnds; // lengths of the needle's beginnings that end the lead
    bool m_inLead = false;
};

} // namespace

bool SearchIndex::isAscii(const QString& text)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    char16_t any = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        any |= c[i];
    return any < 0x80;
}

namespace {

// The first run of letters of the folded query.
QString firstWord(const QString& folded)
{
    QString word;
    for (const QChar c : folded) {
        if (c.isLetter())
            word += c;
        else if (!word.isEmpty())
            break;
    }
    return word;
}

} // namespace

namespace {

// Whether the folded form of `document` holds `foldedQuery`, without folding plain ASCII text.
bool containsFolded(const QString& document, const QString& foldedQuery)
{
    if (SearchIndex::isAscii(document))
        return document.contains(foldedQuery, Qt::CaseInsensitive);
    return SearchIndex::fold(document).contains(foldedQuery);
}

// The phrase test of a document that is not plain ASCII: its meeting title, people, title and text joined by
// spaces, folded.
bool documentHolds(const SearchPassage& passage, const QString& foldedQuery)
{
    const QString document = passage.source.meetingTitle + QLatin1Char(' ') + passage.source.people + QLatin1Char(' ')
                             + passage.source.title + QLatin1Char(' ') + passage.text;
    return containsFolded(document, foldedQuery);
}

} // namespace

bool SearchIndex::isStopWord(const QString& word) { return stopWords().contains(word); }

const QSet<QString>& SearchIndex::stopWords() { return ::stopWords(); }

QString SearchIndex::fold(const QString& text)
{
    if (SearchIndex::isAscii(text))
        return text.toLower(); // nothing to decompose; case folding of ASCII is lower case

    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded += c;
    }
    return folded.toCaseFolded().normalized(QString::NormalizationForm_C);
}

std::vector<QString> SearchIndex::tokens(const QString& text)
{
    const QString folded = fold(text);
    std::vector<QString> words;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) {
            words.push_back(current);
            current.clear();
        }
    };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t code = folded.at(i).unicode();
        qsizetype width = 1;
        if (folded.at(i).isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(folded.at(i), folded.at(i + 1));
            width = 2;
        }
        if (QChar::isLetterOrNumber(code))
            current += folded.mid(i, width);
        else
            flush();
        i += width - 1;
    }
    flush();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::vector<RankCandidate> SearchIndex::candidates(const std::vector<PassageBlockRef>& blocks, SearchKind kind)
{
    size_t count = 0;
    for (const PassageBlockRef& block : blocks)
        count += block->size();
    std::vector<RankCandidate> candidates;
    candidates.reserve(count);
    for (const PassageBlockRef& block : blocks) {
        for (size_t i = 0; i < block->size(); ++i) {
            if (kind == SearchKind::all || block->kindOf(i) == kind)
                candidates.push_back({block.get(), uint32_t(i)});
        }
    }
    return candidates;
}

std::vector<SearchHit> SearchIndex::rank(const QString& query, const std::vector<SearchPassage>& passages,
                                         const std::vector<float>& vector)
{
    const PassageBlockRef block = PassageBlock::make(passages);
    return rank(query, candidates({block}), vector);
}

namespace {

// The query terms (the query's words less the stop words, or all of them when only stop words are left).
std::vector<QString> queryTerms(const std::vector<QString>& allWords)
{
    std::vector<QString> terms;
    for (const QString& word : allWords) {
        if (!stopWords().contains(word))
            terms.push_back(word);
    }
    if (terms.empty())
        terms = allWords; // a query of stop words only searches for them
    return terms;
}

std::vector<double> termWeights(size_t total, const std::vector<size_t>& counts)
{
    std::vector<double> weights(counts.size());
    const double n = double(total);
    for (size_t t = 0; t < counts.size(); ++t)
        weights[t] = std::log((n + 1) / (double(counts[t]) + 1) + 1);
    return weights;
}

uint64_t keyOf(uint32_t position, uint32_t index) { return (uint64_t(position) << 32) | index; }

// Numbers for keys in the order they are first met (0, 1, 2, ...), in an open-addressed table of numbers beside
// the keys by number: no allocation for each key, where every hit asks for its source's and its block's number.
// The keys must outlive the table (views of source ids, blocks).
template <typename Key>
class Numbering {
public:
    uint32_t number(const Key& key)
    {
        if ((m_keys.size() + 1) * 2 > m_slots.size())
            grow();
        const size_t hash = hashOf(key);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            uint32_t& slot = m_slots[at];
            if (slot == empty) {
                slot = uint32_t(m_keys.size());
                m_keys.push_back(key);
                m_hashes.push_back(hash);
                return slot;
            }
            if (m_hashes[slot] == hash && m_keys[slot] == key)
                return slot;
        }
    }
    [[nodiscard]] size_t size() const { return m_keys.size(); }
    [[nodiscard]] const std::vector<Key>& keys() const { return m_keys; } // by number

private:
    static size_t hashOf(const Key& key)
    {
        if constexpr (std::is_pointer_v<Key>) {
            // Addresses differ in their middle bits: mixed, so that neighbouring slots are not all taken.
            uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(key));
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdull;
            x ^= x >> 33;
            return size_t(x);
        } else {
            return std::hash<Key>()(key);
        }
    }
    void grow()
    {
        m_slots.assign(std::max<size_t>(16, m_slots.size() * 2), empty);
        const size_t mask = m_slots.size() - 1;
        for (uint32_t n = 0; n < uint32_t(m_keys.size()); ++n) {
            size_t at = m_hashes[n] & mask;
            while (m_slots[at] != empty)
                at = (at + 1) & mask;
            m_slots[at] = n;
        }
    }
    static constexpr uint32_t empty = ~uint32_t(0);
    std::vector<uint32_t> m_slots;
    std::vector<Key> m_keys;
    std::vector<size_t> m_hashes;
};

} // namespace

// What queries read of one published list beside the blocks: which blocks' words are found through which
// postings (by serial), which blocks are searched by their own words, and the passages of each kind.
struct SearchView {
    std::shared_ptr<const std::vector<PassageBlockRef>> blocks;
    struct Cover {
        uint32_t serialBase;
        uint32_t count;
        uint32_t position; // in `blocks`
    };
    struct RunCovers {
        const PostingRun* run;
        std::vector<Cover> covers; // by serial
        bool whole = false;        // every serial of the run is a passage of a published block

        // The cover whose block holds `serial`, or null when no published block does. Serials must rise from
        // call to call; `after` (0 at the start) is kept between them, so a list is walked once.
        const Cover* coverOf(uint32_t serial, size_t& after) const
        {
            if (after < covers.size() && covers[after].serialBase <= serial)
                after = size_t(std::upper_bound(covers.begin() + qsizetype(after), covers.end(), serial,
                                                [](uint32_t s, const Cover& c) { return s < c.serialBase; })
                               - covers.begin());
            if (after == 0)
                return nullptr;
            const Cover& cover = covers[after - 1];
            return serial - cover.serialBase < cover.count ? &cover : nullptr;
        }
    };
    std::vector<RunCovers> runs;
    // heldCount's counts of the runs that are not whole, by run place and word id.
    mutable std::mutex heldLock;
    mutable std::unordered_map<uint64_t, size_t> held;
    std::vector<uint32_t> warm;
    // By block position: the block's run (its place in `runs`; `warmRun` for a warm block, `noRun` for a cold
    // one without postings) and its first serial, so that a key's serial is found without reading its block.
    static constexpr uint32_t warmRun = ~uint32_t(0);
    static constexpr uint32_t noRun = ~uint32_t(0) - 1;
    struct Place {
        uint32_t run;
        uint32_t serialBase;
    };
    std::vector<Place> places;
    std::array<size_t, 7> total{};     // passages by kind (`all` counts every passage)
    std::array<size_t, 7> nonVisual{}; // of them, those that are not visual
    // By block position, the dates of its newest and oldest passages; and every date passages have, newest first,
    // with how many have it: the rows of a search read the lists only as far as the blocks of the dates they need.
    std::vector<qint64> newest;
    std::vector<qint64> oldest;
    std::vector<std::pair<qint64, size_t>> dates;
    // Whether every source id, and every meeting, has passages of one date alone: then the candidates of the
    // dates a search takes hold every passage of the sources and meetings they are of.
    bool idsOfOneDate = true;
    bool meetingsOfOneDate = true;

    static std::shared_ptr<const SearchView> make(std::shared_ptr<const std::vector<PassageBlockRef>> blocks)
    {
        auto view = std::make_shared<SearchView>();
        std::unordered_map<const PostingRun*, size_t> runAt;
        view->places.assign(blocks->size(), {noRun, 0});
        view->newest.assign(blocks->size(), std::numeric_limits<qint64>::min());
        view->oldest.assign(blocks->size(), std::numeric_limits<qint64>::max());
        std::unordered_map<qint64, size_t> byDate;
        // Each distinct id and meeting numbered as met, with the date it was first met with.
        Numbering<std::u16string_view> idNumbers;
        Numbering<std::u16string_view> meetingNumbers;
        std::vector<qint64> idDates;
        std::vector<qint64> meetingDates;
        const auto oneDate = [](Numbering<std::u16string_view>& numbers, std::vector<qint64>& dates,
                                std::u16string_view key, qint64 date) {
            const uint32_t n = numbers.number(key);
            if (n == dates.size())
                dates.push_back(date);
            return dates[n] == date;
        };
        const auto dated = [&](const SearchSource& source, qint64 date) {
            if (!oneDate(idNumbers, idDates, unitsOf(source.id), date))
                view->idsOfOneDate = false;
            if (!oneDate(meetingNumbers, meetingDates, unitsOf(source.meetingKey), date))
                view->meetingsOfOneDate = false;
        };
        for (size_t p = 0; p < blocks->size(); ++p) {
            const PassageBlock& block = *(*blocks)[p];
            if (!block.cold())
                view->places[p] = {warmRun, 0};
            if (block.cold()) {
                // A cold block's distinct sources, each of one date.
                for (const SearchSource& source : block.sources)
                    dated(source, source.date.isValid() ? source.date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
            } else {
                for (size_t i = 0; i < block.size(); ++i) {
                    if (i == 0 || &block.sourceOfPassage(i) != &block.sourceOfPassage(i - 1))
                        dated(block.sourceOfPassage(i), block.dateOf(i));
                }
            }
            if (block.dates.empty() && block.size() > 0) {
                view->newest[p] = view->oldest[p] = block.sharedDate;
                byDate[block.sharedDate] += block.size();
            } else {
                // A block's passages come source by source: equal dates are counted a stretch at a time.
                for (size_t i = 0; i < block.size();) {
                    const qint64 date = block.dateOf(i);
                    size_t end = i + 1;
                    while (end < block.size() && block.dateOf(end) == date)
                        ++end;
                    view->newest[p] = std::max(view->newest[p], date);
                    view->oldest[p] = std::min(view->oldest[p], date);
                    byDate[date] += end - i;
                    i = end;
                }
            }
            for (size_t i = 0; i < block.size(); ++i) {
                const size_t kind = size_t(block.kindOf(i));
                const bool plain = (block.flags[i] & PassageBlock::visual) == 0;
                ++view->total[0];
                view->nonVisual[0] += plain ? 1 : 0;
                if (kind != 0 && kind < view->total.size()) {
                    ++view->total[kind];
                    view->nonVisual[kind] += plain ? 1 : 0;
                }
            }
            if (block.size() == 0)
                continue;
            if (block.cold() && block.run) {
                auto [found, added] = runAt.try_emplace(block.run.get(), view->runs.size());
                if (added)
                    view->runs.push_back({block.run.get(), {}});
                view->places[p] = {uint32_t(found->second), block.serialBase};
                view->runs[found->second].covers.push_back({block.serialBase, uint32_t(block.size()), uint32_t(p)});
            } else if (!block.cold()) {
                view->warm.push_back(uint32_t(p));
            }
        }
        view->dates.assign(byDate.begin(), byDate.end());
        std::sort(view->dates.begin(), view->dates.end(), std::greater<>());
        for (RunCovers& run : view->runs) {
            std::sort(run.covers.begin(), run.covers.end(),
                      [](const Cover& a, const Cover& b) { return a.serialBase < b.serialBase; });
            // Blocks never share serials, so covers that lie within the run and add up to it cover all of it.
            uint64_t covered = 0;
            bool within = true;
            for (const Cover& cover : run.covers) {
                covered += cover.count;
                within = within && cover.serialBase >= run.run->begin && cover.serialBase + cover.count <= run.run->end;
            }
            run.whole = within && covered == uint64_t(run.run->end - run.run->begin);
        }
        view->blocks = std::move(blocks);
        return view;
    }

    // How many of run r's passages that hold a word a published block holds: the list's own count for a whole
    // run. A run some of whose passages were cut again since it was written (they now lie in a later run) still
    // lists their serials: its list is read once and the serials of published passages counted, and the count is
    // kept as long as the view (a view is of one published list). 0 when the list does not read.
    size_t heldCount(size_t r, const PostingRun::Word& word) const
    {
        const RunCovers& run = runs[r];
        if (run.whole)
            return word.count;
        const uint64_t key = (uint64_t(r) << 32) | word.id;
        {
            std::lock_guard lock(heldLock);
            if (const auto found = held.find(key); found != held.end())
                return found->second;
        }
        thread_local std::vector<uint32_t> serials;
        serials.clear();
        size_t count = 0;
        if (run.run->serials(word, serials)) {
            size_t after = 0;
            for (const uint32_t serial : serials)
                count += run.coverOf(serial, after) ? 1 : 0;
        }
        std::lock_guard lock(heldLock);
        held.emplace(key, count);
        return count;
    }

    // How many passages hold a word, by the postings' counts (heldCount); the warm blocks' passages are not
    // counted.
    size_t listedCount(SearchWords::Id id) const
    {
        size_t count = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (const PostingRun::Word* word = runs[r].run->find(id))
                count += heldCount(r, *word);
        }
        return count;
    }

    // Which of the passages `keys` (ascending, as `holding` gives them) hold a word, as flags, and how many
    // passages of every kind hold it: the lists are read but no key is made of their serials, so a broad word
    // costs its list's decoding alone.
    size_t holdingAmong(SearchWords::Id id, const std::vector<uint64_t>& keys, std::vector<uint8_t>& holds) const
    {
        size_t count = listedCount(id);
        holds.assign(keys.size(), 0);
        if (id == SearchWords::none)
            return 0;
        // Every run's list, read once (a list that no longer reads holds nothing, and its count goes with it).
        std::vector<std::vector<uint32_t>> lists(runs.size());
        for (size_t r = 0; r < runs.size(); ++r) {
            const PostingRun* run = runs[r].run;
            const PostingRun::Word* word = run->find(id);
            if (!word)
                continue;
            if (!run->serials(*word, lists[r])) {
                lists[r].clear();
                count -= std::min(count, heldCount(r, *word));
            }
        }
        // Keys come a block at a time in the published order, which is mostly the file's: each run's list is
        // walked forward from where the last key of that run was found (galloping over long stretches), and
        // searched from its start only where a key's serial lies behind.
        std::vector<size_t> at(runs.size(), 0);
        const std::vector<PassageBlockRef>& list = *blocks;
        for (size_t k = 0; k < keys.size(); ++k) {
            const size_t position = size_t(keys[k] >> 32);
            const uint32_t index = uint32_t(keys[k]);
            const Place place = places[position];
            if (place.run == warmRun) {
                const PassageBlock& block = *list[position];
                holds[k] = containsWord(block.wordsOf(index), block.wordCount(index), id) ? 1 : 0;
                continue;
            }
            if (place.run == noRun || lists[place.run].empty())
                continue;
            const std::vector<uint32_t>& serials = lists[place.run];
            const uint32_t serial = place.serialBase + index;
            size_t& from = at[place.run];
            if (from > 0 && serials[from - 1] >= serial) {
                from = size_t(std::lower_bound(serials.begin(), serials.begin() + qsizetype(from), serial) - serials.begin());
            } else {
                size_t step = 1;
                size_t to = from;
                while (to < serials.size() && serials[to] < serial) {
                    from = to + 1;
                    to += step;
                    step *= 2;
                }
                to = std::min(to, serials.size());
                from = size_t(std::lower_bound(serials.begin() + qsizetype(from), serials.begin() + qsizetype(to), serial)
                              - serials.begin());
            }
            holds[k] = from < serials.size() && serials[from] == serial ? 1 : 0;
        }
        for (const uint32_t p : warm) {
            const PassageBlock& block = *list[p];
            for (size_t i = 0; i < block.size(); ++i)
                count += containsWord(block.wordsOf(i), block.wordCount(i), id) ? 1 : 0;
        }
        return count;
    }

    // The passages of the kind that hold a word, as keys (block position and index), ascending.
    std::vector<uint64_t> holding(SearchWords::Id id, SearchKind kind) const
    {
        std::vector<uint64_t> keys;
        if (id == SearchWords::none)
            return keys;
        const std::vector<PassageBlockRef>& list = *blocks;
        // The keys come a block at a time, each block's rising: where each block's keys begin, so that keys out
        // of order are put in order by moving whole blocks.
        struct Piece {
            uint32_t position;
            size_t start;
        };
        std::vector<Piece> pieces;
        const auto push = [&](uint32_t position, uint32_t index) {
            if (pieces.empty() || pieces.back().position != position)
                pieces.push_back({position, keys.size()});
            keys.push_back(keyOf(position, index));
        };
        std::vector<uint32_t> serials;
        for (const RunCovers& run : runs) {
            const PostingRun::Word* word = run.run->find(id);
            if (!word)
                continue;
            serials.clear();
            if (!run.run->serials(*word, serials))
                continue; // a list that no longer reads holds nothing
            size_t after = 0;
            for (const uint32_t serial : serials) {
                const Cover* held = run.coverOf(serial, after);
                if (!held)
                    continue; // a passage no published block holds
                const Cover& cover = *held;
                const uint32_t index = serial - cover.serialBase;
                if (kind != SearchKind::all && list[cover.position]->kindOf(index) != kind)
                    continue;
                push(cover.position, index);
            }
        }
        for (const uint32_t p : warm) {
            const PassageBlock& block = *list[p];
            for (size_t i = 0; i < block.size(); ++i) {
                if ((kind == SearchKind::all || block.kindOf(i) == kind)
                    && containsWord(block.wordsOf(i), block.wordCount(i), id))
                    push(p, uint32_t(i));
            }
        }
        // Serials follow the file's order, keys the published order: they differ once a source is cut again, or
        // when a whole new file was written (in the order of the sources' ids). A block's keys are one piece,
        // and a block is in one piece (it has one run): ordering the pieces orders the keys.
        if (std::is_sorted(keys.begin(), keys.end()))
            return keys;
        std::vector<uint32_t> order(pieces.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = uint32_t(k);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pieces[a].position < pieces[b].position; });
        std::vector<uint64_t> sorted;
        sorted.reserve(keys.size());
        for (const uint32_t k : order) {
            const size_t end = k + 1 < pieces.size() ? pieces[k + 1].start : keys.size();
            sorted.insert(sorted.end(), keys.begin() + qsizetype(pieces[k].start), keys.begin() + qsizetype(end));
        }
        if (!std::is_sorted(sorted.begin(), sorted.end()))
            std::sort(sorted.begin(), sorted.end()); // never expected: a block's keys in two pieces
        return sorted;
    }

    // The keys of `holding(id, all)` among the passages `keep` takes (keep(position, index), asked only of blocks
    // that `keepBlock(position)` takes), ascending; `count` gets how many passages of every kind hold the word,
    // as holdingAmong counts them. Each run's list is read whole for its check (a list that does not read holds
    // nothing, and its count goes with it) but decoded only as far as the last block taken: a refresh writes the
    // newest sources first, so the rows of a search, which start from the newest, decode the lists' first bytes.
    template <typename KeepBlock, typename Keep>
    std::vector<uint64_t> holdingWithin(SearchWords::Id id, const KeepBlock& keepBlock, const Keep& keep,
                                        size_t& count) const
    {
        count = listedCount(id);
        std::vector<uint64_t> keys;
        if (id == SearchWords::none)
            return keys;
        const std::vector<PassageBlockRef>& list = *blocks;
        std::vector<uint32_t> serials;
        for (size_t r = 0; r < runs.size(); ++r) {
            const RunCovers& run = runs[r];
            const PostingRun::Word* word = run.run->find(id);
            if (!word)
                continue;
            uint32_t below = 0;
            for (const Cover& cover : run.covers) {
                if (keepBlock(cover.position))
                    below = cover.serialBase + cover.count;
            }
            serials.clear();
            if (!run.run->serials(*word, serials, below)) {
                count -= std::min(count, heldCount(r, *word));
                continue;
            }
            size_t after = 0;
            for (const uint32_t serial : serials) {
                const Cover* cover = run.coverOf(serial, after);
                if (!cover)
                    continue;
                const uint32_t index = serial - cover->serialBase;
                if (keepBlock(cover->position) && keep(cover->position, index))
                    keys.push_back(keyOf(cover->position, index));
            }
        }
        for (const uint32_t p : warm) {
            const PassageBlock& block = *list[p];
            const bool taken = keepBlock(p);
            for (size_t i = 0; i < block.size(); ++i) {
                if (containsWord(block.wordsOf(i), block.wordCount(i), id)) {
                    ++count;
                    if (taken && keep(p, uint32_t(i)))
                        keys.push_back(keyOf(p, uint32_t(i)));
                }
            }
        }
        // Serials follow the file's order, keys the published order.
        if (!std::is_sorted(keys.begin(), keys.end()))
            std::sort(keys.begin(), keys.end());
        return keys;
    }
};

std::shared_ptr<const SearchView> SearchIndex::view() const
{
    std::shared_ptr<const std::vector<PassageBlockRef>> blocks;
    {
        std::lock_guard lock(m_publishedLock);
        if (m_view && m_view->blocks == m_published)
            return m_view;
        blocks = m_published;
    }
    auto made = SearchView::make(blocks);
    std::lock_guard lock(m_publishedLock);
    if (m_published == blocks)
        m_view = made;
    return made;
}

SearchIndex::KeywordCandidates SearchIndex::keywordCandidates(const QString& query, SearchKind kind, bool everyPassage) const
{
    return gather(*view(), query, kind, everyPassage);
}

SearchIndex::KeywordCandidates SearchIndex::gather(const SearchView& view, const QString& query, SearchKind kind,
                                                   bool everyPassage)
{
    KeywordCandidates out;
    const size_t k = size_t(kind);
    out.total = k < view.total.size() ? view.total[k] : 0;
    out.allVisual = k < view.total.size() && view.nonVisual[k] == 0;
    out.fromBlocks = everyPassage;
    const std::vector<QString> allWords = tokens(query);
    const std::vector<QString> terms = queryTerms(allWords);
    if (terms.empty() || out.total == 0)
        return out;
    const std::vector<PassageBlockRef>& blocks = *view.blocks;
    const size_t termCount = terms.size();
    std::vector<SearchWords::Id> ids;
    for (const QString& term : terms)
        ids.push_back(SearchWords::find(qHash(term)));
    if (!everyPassage) {
        // A keyword hit holds every term, or three or more terms with 80 % of their weight. A term no passage has
        // ever held weighs the most a term can (its count is 0) and each other term at most as much, so with m
        // such terms of n no passage can reach more than (n - m) / n of the weight: when that is too little, or
        // fewer than three terms are asked for, nothing matches, known before any list is read.
        const size_t unknown = size_t(std::count(ids.begin(), ids.end(), SearchWords::none));
        if (unknown > 0 && (termCount < 3 || double(termCount - unknown) / double(termCount) < nearCompleteShare))
            return out;
    }
    std::vector<std::vector<uint64_t>> holding(termCount);
    out.counts.assign(termCount, 0);
    // Every term needed (one or two): the keys of the term that the fewest passages hold by the lists' counts,
    // and for the other only which of those hold it, when every kind is asked for (the lists' counts are then
    // the passages').
    std::vector<uint8_t> otherHolds;
    std::optional<size_t> other; // that term
    if (!everyPassage && termCount == 2 && kind == SearchKind::all) {
        const size_t shortest = view.listedCount(ids[1]) < view.listedCount(ids[0]) ? 1 : 0;
        holding[shortest] = view.holding(ids[shortest], kind);
        out.counts[shortest] = holding[shortest].size();
        other = 1 - shortest;
        out.counts[*other] = view.holdingAmong(ids[*other], holding[shortest], otherHolds);
    }
    for (size_t t = 0; t < termCount; ++t) {
        if (other && (t == *other || t == 1 - *other))
            continue;
        holding[t] = view.holding(ids[t], kind);
        out.counts[t] = holding[t].size();
    }
    if (!everyPassage) {
        // The same bound with the terms' counts in this list: the weight the terms that some passage holds can
        // reach at most.
        const std::vector<double> weights = termWeights(out.total, out.counts);
        double reachable = 0, total = 0;
        size_t missing = 0;
        for (size_t t = 0; t < termCount; ++t) {
            total += weights[t];
            if (out.counts[t] > 0)
                reachable += weights[t];
            else
                ++missing;
        }
        if (missing > 0 && (termCount < 3 || reachable / total < nearCompleteShare))
            return out;
    }
    const size_t masked = std::min<size_t>(termCount, 64);
    std::vector<uint64_t> keys; // of the candidates, rising
    const auto add = [&](uint64_t key, uint64_t mask) {
        out.candidates.push_back({blocks[size_t(key >> 32)].get(), uint32_t(key)});
        out.masks.push_back(mask);
        if (termCount > 64)
            keys.push_back(key);
    };
    if (everyPassage) {
        // Every passage of the kind, in order, with the terms it holds.
        std::vector<size_t> next(masked, 0);
        for (size_t p = 0; p < blocks.size(); ++p) {
            const PassageBlock& block = *blocks[p];
            for (size_t i = 0; i < block.size(); ++i) {
                if (kind != SearchKind::all && block.kindOf(i) != kind)
                    continue;
                const uint64_t key = keyOf(uint32_t(p), uint32_t(i));
                uint64_t mask = 0;
                for (size_t t = 0; t < masked; ++t) {
                    const std::vector<uint64_t>& list = holding[t];
                    while (next[t] < list.size() && list[next[t]] < key)
                        ++next[t];
                    if (next[t] < list.size() && list[next[t]] == key)
                        mask |= uint64_t(1) << t;
                }
                add(key, mask);
            }
        }
    } else if (other) {
        // Two terms, the other's presence known for each passage of the shorter list.
        const std::vector<uint64_t>& shorter = holding[1 - *other];
        for (size_t k = 0; k < shorter.size(); ++k) {
            if (otherHolds[k])
                add(shorter[k], 3);
        }
    } else if (termCount < 3) {
        // Every term is needed: the shortest list, kept where the others hold it too.
        size_t shortest = 0;
        for (size_t t = 1; t < termCount; ++t) {
            if (holding[t].size() < holding[shortest].size())
                shortest = t;
        }
        const uint64_t all = (uint64_t(1) << termCount) - 1;
        for (const uint64_t key : holding[shortest]) {
            bool every = true;
            for (size_t t = 0; t < termCount && every; ++t)
                every = t == shortest || std::binary_search(holding[t].begin(), holding[t].end(), key);
            if (every)
                add(key, all);
        }
    } else {
        // Three or more terms: the passages that hold every term, or 80 % of the terms' weight.
        const std::vector<double> weights = termWeights(out.total, out.counts);
        double total = 0;
        for (const double w : weights)
            total += w;
        // The terms' lists (each rising) merged: the (key, term) pairs come out rising, so each passage's terms
        // are met in term order and its share is summed in that order.
        using Head = std::pair<uint64_t, uint32_t>; // key and term
        std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
        std::vector<size_t> next(termCount, 0);
        for (size_t t = 0; t < termCount; ++t) {
            if (!holding[t].empty())
                heads.emplace(holding[t][0], uint32_t(t));
        }
        while (!heads.empty()) {
            const uint64_t key = heads.top().first;
            uint64_t mask = 0;
            double share = 0;
            size_t held = 0;
            while (!heads.empty() && heads.top().first == key) {
                const uint32_t t = heads.top().second;
                heads.pop();
                share += weights[t];
                ++held;
                if (t < masked)
                    mask |= uint64_t(1) << t;
                if (++next[t] < holding[t].size())
                    heads.emplace(holding[t][next[t]], t);
            }
            if (held == termCount || share / total >= nearCompleteShare)
                add(key, mask);
        }
    }
    if (termCount > masked) {
        // Terms past the 64th by the places of the candidates that hold them (keys rise with places).
        for (size_t t = masked; t < termCount; ++t) {
            std::vector<uint64_t> places;
            for (const uint64_t key : holding[t]) {
                const auto at = std::lower_bound(keys.begin(), keys.end(), key);
                if (at != keys.end() && *at == key)
                    places.push_back(uint64_t(at - keys.begin()));
            }
            out.beyond.push_back(std::move(places));
        }
    }
    return out;
}

std::vector<SearchHit> SearchIndex::search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop)
{
    return search(query, kind, semantic, stop, SearchShowing{}).hits;
}

SearchResults SearchIndex::search(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                                  const SearchShowing& showing)
{
    return run(query, kind, semantic, stop, showing, false);
}

SearchResults SearchIndex::searchRows(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                                      const SearchShowing& showing)
{
    return run(query, kind, semantic, stop, showing, true);
}

SearchResults SearchIndex::run(const QString& query, SearchKind kind, bool semantic, const StopFlag& stop,
                               const SearchShowing& showing, bool rowsFirst)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The passages as published at the start: a refresh may publish others while the query is embedded.
    const std::shared_ptr<const SearchView> passages = view();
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
    // What the rows just before read for this search (its candidates and phrase tests), when this asks for the
    // same search's counts on the same published passages; any other search drops it.
    std::optional<RowsRead> read;
    {
        const std::lock_guard lock(m_rowsReadLock);
        read = std::exchange(m_rowsRead, std::nullopt);
    }
    if (read && (rowsFirst || !vector.empty() || read->view.lock() != passages || read->query != trimmed || read->kind != kind))
        read.reset();
    Tried tried;
    if (rowsFirst && vector.empty() && kind == SearchKind::all) {
        if (std::optional<SearchResults> rows = newestRows(*passages, trimmed, showing, tried))
            return std::move(*rows);
    }
    const bool grew = !tried.candidates.empty();
    KeywordCandidates prepared;
    PhraseTests phrases;
    if (read) {
        prepared = std::move(read->prepared);
        phrases = std::move(read->phrases);
    } else {
        prepared = gather(*passages, trimmed, kind, !vector.empty());
        // Rows that did not settle in the newest parts: `leading` would grow the same parts again before ranking
        // all, and the whole ranking takes what the parts read in place of reading it again.
        phrases = carried(tried.candidates, tried.phrases, prepared.candidates);
    }
    if (!rowsFirst || grew)
        return rank(trimmed, prepared, vector, showing, &phrases);
    PhraseTests tests;
    SearchResults rows = leading(trimmed, prepared, vector, showing, &tests);
    if (!rows.counted && vector.empty() && tests.size() == prepared.candidates.size()) {
        const std::lock_guard lock(m_rowsReadLock);
        m_rowsRead = RowsRead{passages, trimmed, kind, std::move(prepared), std::move(tests)};
    }
    return rows;
}

SearchResults SearchIndex::leading(const QString& query, const KeywordCandidates& prepared,
                                   const std::vector<float>& vector, const SearchShowing& showing)
{
    return leading(query, prepared, vector, showing, nullptr);
}

SearchResults SearchIndex::leading(const QString& query, const KeywordCandidates& prepared,
                                   const std::vector<float>& vector, const SearchShowing& showing, PhraseTests* read)
{
    const std::vector<RankCandidate>& all = prepared.candidates;
    // The phrase tests of every part, by candidate: a larger part, and the whole ranking, take them.
    PhraseTests tests(all.size(), 0);
    const size_t rows = size_t(std::max(showing.rows, 0));
    // A first part of at least this many candidates. Parts are tried only while they are at most a quarter of
    // the list (smaller lists are ranked whole at once), so rows that do not settle cost at most a third more
    // than the whole ranking alone.
    size_t target = std::max<size_t>(rows * 32, 1024);
    // Without a vector a hit scores at most the keyword floor, every term's weight and the phrase, summed as a
    // hit's score is (a hit holding every term has a share of exactly 1; a smaller share cannot round above it).
    // A similarity can reach far higher, so with a vector no candidate left can be ruled out by this bound.
    double highest = keywordFloor + keywordWeight * 1.0 + phraseBonus;
    // Once no candidate left out holds the phrase, none of them can score above a hit that holds every term
    // without it: the bound drops to that, and rows that hold every term settle though none holds the phrase.
    bool phraseLooked = false;
    if (showing.everything || !vector.empty() || !prepared.beyond.empty() || rows == 0 || target * 4 > all.size())
        return rank(query, prepared, vector, showing, &tests);

    // Runs of candidates of one source and date (a block's passages come source by source), newest first.
    struct Run {
        uint32_t begin;
        uint32_t end;
        qint64 date;
        const SearchSource* source;
    };
    std::vector<Run> runs;
    for (uint32_t k = 0; k < all.size();) {
        const PassageBlock* block = all[k].block;
        const uint32_t number = block->sourceNumberOf(all[k].index);
        const qint64 date = block->dateOf(all[k].index);
        uint32_t end = k + 1;
        while (end < all.size() && all[end].block == block && block->sourceNumberOf(all[end].index) == number
               && block->dateOf(all[end].index) == date)
            ++end;
        const SearchSource& source = block->sourceOfPassage(all[k].index);
        // Candidates of other meetings than the scope's are no hits: they are left out from the start.
        if (!showing.scope || source.meetingKey == *showing.scope)
            runs.push_back({k, end, date, &source});
        k = end;
    }
    std::vector<uint32_t> order(runs.size());
    for (size_t r = 0; r < order.size(); ++r)
        order[r] = uint32_t(r);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return runs[a].date > runs[b].date; });

    std::vector<uint8_t> taken(runs.size(), 0);
    size_t next = 0;       // in `order`
    size_t takenCount = 0; // candidates
    const auto rankTaken = [&] {
        KeywordCandidates part;
        part.total = prepared.total;
        part.counts = prepared.counts;
        part.allVisual = prepared.allVisual;
        part.fromBlocks = prepared.fromBlocks;
        part.candidates.reserve(takenCount);
        part.masks.reserve(takenCount);
        PhraseTests partTests;
        partTests.reserve(takenCount);
        // In candidate order, which breaks the ties the order leaves.
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!taken[r])
                continue;
            part.candidates.insert(part.candidates.end(), all.begin() + runs[r].begin, all.begin() + runs[r].end);
            part.masks.insert(part.masks.end(), prepared.masks.begin() + runs[r].begin, prepared.masks.begin() + runs[r].end);
            partTests.insert(partTests.end(), tests.begin() + runs[r].begin, tests.begin() + runs[r].end);
        }
        SearchResults ranked = rank(query, part, vector, showing, &partTests);
        size_t at = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!taken[r])
                continue;
            std::copy(partTests.begin() + qsizetype(at), partTests.begin() + qsizetype(at + runs[r].end - runs[r].begin),
                      tests.begin() + runs[r].begin);
            at += runs[r].end - runs[r].begin;
        }
        return ranked;
    };
    const auto idOf = [](const Run& run) { return unitsOf(run.source->id); };
    for (;;) {
        // Whole dates: a candidate left out is then older than every one taken.
        while (next < order.size()
               && (takenCount < target || runs[order[next]].date == runs[order[next - 1]].date)) {
            const Run& run = runs[order[next++]];
            taken[&run - runs.data()] = 1;
            takenCount += run.end - run.begin;
        }
        if (next == order.size()) {
            // Every candidate that can be a hit: the whole ranking.
            if (!showing.scope)
                return rank(query, prepared, vector, showing, &tests);
            return rankTaken();
        }
        SearchResults part = rankTaken();
        // The rows are those of every candidate when the rows the counts ask for are all there (the counts only
        // grow with more hits), and a candidate left out cannot rank before the last of them: it is older, so it
        // would need a higher score than that row's, and none can score above `highest`. The best hit, and so the
        // strong hits' threshold, is then that of every candidate too.
        const auto settles = [&] {
            bool settled = std::min(rows, showing.weaker ? part.results : part.strong) == rows && !part.hits.empty()
                           && part.hits.back().score >= highest;
            if (settled) {
                // A source is ranked whole (its near-duplicate drops and its collapse depend on all of its hits):
                // one whose id comes again among the candidates left out settles nothing yet.
                std::unordered_set<std::u16string_view> ids;
                for (size_t r = 0; r < runs.size(); ++r) {
                    if (taken[r])
                        ids.insert(idOf(runs[r]));
                }
                for (size_t k = next; k < order.size() && settled; ++k)
                    settled = !ids.contains(idOf(runs[order[k]]));
            }
            return settled;
        };
        bool settled = settles();
        size_t high = 0;
        while (high < part.hits.size() && part.hits[high].score >= highest)
            ++high;
        if (!settled && high == 0 && !std::exchange(phraseLooked, true)) {
            // No row holds the phrase, so the bound would grow the part past a quarter of the list. Only the
            // phrase tests of the candidates left out are needed to lower it (what they read, the rankings that
            // follow take); one phrase found among them, and every hit is ranked as before.
            std::vector<std::pair<uint32_t, uint32_t>> left;
            for (size_t k = next; k < order.size(); ++k)
                left.emplace_back(runs[order[k]].begin, runs[order[k]].end);
            std::sort(left.begin(), left.end()); // file order within each block
            if (phraseAmong(query, all, left, tests))
                return rank(query, prepared, vector, showing, &tests);
            highest = keywordFloor + keywordWeight * 1.0;
            settled = settles();
            while (high < part.hits.size() && part.hits[high].score >= highest)
                ++high;
        }
        if (!settled) {
            // More of the newest candidates, as many as the share of rows that reach the bound so far promises
            // (at least four times as many). When few rows reach it (a phrase that few passages hold), the rows
            // that can outrank the others lie anywhere: the part would grow past a quarter of the list, and every
            // hit is ranked at once.
            const size_t promised = high == 0 ? all.size() : takenCount * std::max<size_t>(rows, 1) / high * 5 / 4;
            target = std::max(target * 4, promised);
            if (target * 4 > all.size())
                return rank(query, prepared, vector, showing, &tests);
            continue;
        }
        // The hits beside the rows are every other hit of the rows' meetings: their sources left out are ranked
        // too. Their hits rank after the rows, as every candidate left out does.
        QSet<QString> meetings;
        for (const SearchHit& hit : part.hits)
            meetings.insert(hit.source().meetingKey);
        bool more = false;
        for (size_t k = next; k < order.size(); ++k) {
            const Run& run = runs[order[k]];
            if (meetings.contains(run.source->meetingKey)) {
                taken[order[k]] = 1;
                takenCount += run.end - run.begin;
                more = true;
            }
        }
        if (more)
            part = rankTaken();
        if (read)
            *read = std::move(tests);
        part.counted = false;
        part.results = 0;
        part.strong = 0;
        part.complete = false;
        return part;
    }
}

bool SearchIndex::phraseAmong(const QString& query, const std::vector<RankCandidate>& all,
                              const std::vector<std::pair<uint32_t, uint32_t>>& ranges, PhraseTests& tests)
{
    // The same tests as `rank` makes (see there), without scoring.
    const std::vector<QString> allWords = tokens(query);
    const QString foldedQuery = fold(query);
    if (allWords.size() == 1 && allWords.front() == foldedQuery)
        return true;
    const bool asciiQuery = isAscii(foldedQuery);
    size_t count = 0;
    for (const auto& [begin, end] : ranges)
        count += end - begin;
    std::atomic<bool> found = false;
    inSlices(ranges.size(), slicesFor(count * 16), [&](size_t first, size_t last, size_t) {
        AsciiPhrase asciiPhrase(unitsOf(foldedQuery));
        PassageRecords::Spans records;
        for (size_t r = first; r < last && !found.load(std::memory_order_relaxed); ++r) {
            const auto [begin, end] = ranges[r];
            for (uint32_t index = begin; index < end; ++index) {
                const RankCandidate& c = all[index];
                const PassageBlock& block = *c.block;
                const bool ascii = (block.flags[c.index] & PassageBlock::asciiDocument) != 0;
                if (ascii && !asciiQuery)
                    continue; // a folded ASCII document is ASCII: it holds no other phrase
                bool phrase = false;
                if (block.cold() && tests[index]) {
                    phrase = tests[index] == 2;
                } else if (block.cold() && ascii) {
                    std::string_view record;
                    std::string_view text;
                    if (!records.record(all, index, end, record) || !PassageRecords::text(record, text))
                        continue; // a record that no longer reads is no hit
                    phrase = asciiPhrase.foundIn(block.sourceOfPassage(c.index), text);
                    tests[index] = phrase ? 2 : 1;
                } else if (ascii) {
                    phrase = asciiPhrase.foundIn(block.passages[c.index]);
                } else {
                    std::shared_ptr<const SearchPassage> read;
                    const SearchPassage* passage = nullptr;
                    if (block.cold()) {
                        read = block.passage(c.index);
                        if (!read)
                            continue;
                        passage = read.get();
                    } else {
                        passage = &block.passages[c.index];
                    }
                    phrase = documentHolds(*passage, foldedQuery);
                    if (block.cold())
                        tests[index] = phrase ? 2 : 1;
                }
                if (phrase) {
                    found = true;
                    return;
                }
            }
        }
    });
    return found;
}

std::optional<SearchResults> SearchIndex::newestRows(const SearchView& view, const QString& query,
                                                    const SearchShowing& showing, Tried& tried)
{
    // The rows of `leading` over the whole list, from the candidates of the newest dates alone: their keys are
    // read from the lists' first bytes, where the newest sources lie. Only where each candidate needs every term
    // (one or two), every kind is asked for and no meeting is the scope (the terms' weights are then known from the
    // lists' counts without reading the lists whole); else nothing, and the caller gathers every candidate.
    const size_t rows = size_t(std::max(showing.rows, 0));
    if (showing.everything || showing.scope || rows == 0 || view.total[0] == 0)
        return std::nullopt;
    const std::vector<QString> terms = queryTerms(tokens(query));
    if (terms.empty() || terms.size() > 2)
        return std::nullopt;
    std::vector<SearchWords::Id> ids;
    for (const QString& term : terms) {
        ids.push_back(SearchWords::find(qHash(term)));
        if (ids.back() == SearchWords::none)
            return std::nullopt;
    }
    const std::vector<PassageBlockRef>& blocks = *view.blocks;
    const double highest = keywordFloor + keywordWeight * 1.0 + phraseBonus;
    size_t upper = view.total[0]; // candidates at most: the passages that hold the rarer term
    for (const SearchWords::Id id : ids)
        upper = std::min(upper, view.listedCount(id));
    const size_t firstTarget = std::max<size_t>(rows * 32, 1024); // as `leading` starts
    size_t target = firstTarget;
    if (target * 4 > upper)
        return std::nullopt; // few candidates: `leading` ranks them whole at once

    // The candidates from passages of `floor` or newer, and from older ones of `meetings`, in candidate order.
    size_t passagesTaken = 0;
    const auto gatherFrom = [&](qint64 floor, const QSet<QString>* meetings) -> std::optional<KeywordCandidates> {
        std::vector<uint8_t> kept(blocks.size(), 0);
        // The view's columns decide most blocks and passages: a block itself is read (a cache miss each, over
        // tens of thousands of blocks) only where they do not.
        for (size_t p = 0; p < blocks.size(); ++p) {
            kept[p] = view.newest[p] >= floor ? 1 : 0;
            if (!meetings || kept[p])
                continue;
            const PassageBlock& block = *blocks[p];
            for (size_t i = 0; i < block.size() && !kept[p]; ++i) {
                if (i == 0 || &block.sourceOfPassage(i) != &block.sourceOfPassage(i - 1))
                    kept[p] = meetings->contains(block.sourceOfPassage(i).meetingKey) ? 1 : 0;
            }
        }
        const auto keepBlock = [&](uint32_t p) { return kept[p] != 0; };
        const auto keep = [&](uint32_t p, uint32_t i) {
            if (view.oldest[p] >= floor)
                return true;
            const PassageBlock& block = *blocks[p];
            return block.dateOf(i) >= floor || (meetings && meetings->contains(block.sourceOfPassage(i).meetingKey));
        };
        KeywordCandidates part;
        part.total = view.total[0];
        part.allVisual = view.nonVisual[0] == 0;
        part.counts.assign(ids.size(), 0);
        std::vector<std::vector<uint64_t>> keys(ids.size());
        for (size_t t = 0; t < ids.size(); ++t) {
            keys[t] = view.holdingWithin(ids[t], keepBlock, keep, part.counts[t]);
        }
        if (std::find(part.counts.begin(), part.counts.end(), size_t(0)) != part.counts.end())
            return std::nullopt; // a term no passage holds (a list that no longer reads): nothing matches
        std::vector<uint64_t> both;
        if (keys.size() == 2)
            std::set_intersection(keys[0].begin(), keys[0].end(), keys[1].begin(), keys[1].end(), std::back_inserter(both));
        const std::vector<uint64_t>& taken = keys.size() == 2 ? both : keys[0];
        const uint64_t mask = (uint64_t(1) << ids.size()) - 1;
        part.candidates.reserve(taken.size());
        for (const uint64_t key : taken)
            part.candidates.push_back({blocks[size_t(key >> 32)].get(), uint32_t(key)});
        part.masks.assign(taken.size(), mask);
        return part;
    };
    // A date that leaves out `passages` of the newest or more: the dates are whole (a candidate left out is then
    // older than every one taken).
    const auto floorFor = [&](size_t passages) -> std::optional<qint64> {
        size_t sum = 0;
        for (size_t d = 0; d < view.dates.size(); ++d) {
            sum += view.dates[d].second;
            if (sum >= passages) {
                if (d + 1 == view.dates.size())
                    return std::nullopt; // every date
                passagesTaken = sum;
                return view.dates[d].first;
            }
        }
        return std::nullopt;
    };
    // The passages a first part needs, as if each held both terms as often as the rarer term's list promises;
    // corrected by the share of candidates each part found.
    double share = double(upper) / double(view.total[0]);
    // Two words whose lists are long may still seldom meet, which only reading the lists tells; a first part as
    // large as the rarer list promises then reads much of both lists for nothing before the whole ranking reads
    // them again. So where that part would be more than four times a thirty-second of the passages, that
    // thirty-second is looked at first, to rule the parts out when the words meet too seldom there.
    const size_t probe = terms.size() == 2 ? std::max<size_t>(view.total[0] / 32, firstTarget) : 0;
    bool probing = probe > 0 && double(probe) * 4 < double(target) / std::max(share, 1e-9);
    for (;;) {
        const double wanted = probing ? double(probe) : double(target) / std::max(share, 1e-9);
        const std::optional<qint64> floor = floorFor(size_t(wanted) + 1);
        if (!floor)
            return std::nullopt; // every candidate is needed: the whole ranking
        std::optional<KeywordCandidates> part = gatherFrom(*floor, nullptr);
        if (!part)
            return std::nullopt;
        const size_t found = part->candidates.size();
        // The candidates of every date, as the share found promises: when they are too few for `leading` to try
        // parts of them (two words whose lists are long but seldom meet), more parts here would be lost work
        // before the whole ranking. What a small first look finds is taken with a margin (a few more, twice
        // over): the few newest dates must not rule out words that meet often enough.
        const double counted = probing ? double(found + 8) * 2 : double(found);
        if (counted * double(view.total[0]) < double(firstTarget * 4) * double(passagesTaken))
            return std::nullopt;
        if (std::exchange(probing, false))
            continue; // the look only rules parts out: those that follow are sized as the rarer list promises
        if (found < target) {
            // Fewer candidates than the part wants: more dates, as many as the share found asks for.
            share = std::max(double(found), 1.0) / double(passagesTaken) * 0.9;
            continue;
        }
        // Each part holds the last (its dates reach further back): what the last read is not read again.
        PhraseTests phrases = carried(tried.candidates, tried.phrases, part->candidates);
        SearchResults ranked = rank(query, *part, {}, showing, &phrases);
        tried.candidates = std::move(part->candidates);
        tried.phrases = std::move(phrases);
        // As `leading` settles its rows: the counts' rows are all there and the last of them reaches the score no
        // candidate left out (older) can pass.
        bool settled = std::min(rows, showing.weaker ? ranked.results : ranked.strong) == rows && !ranked.hits.empty()
                       && ranked.hits.back().score >= highest;
        if (settled && !view.idsOfOneDate) {
            // A source is ranked whole: no passage left out may carry the id of a candidate taken.
            std::unordered_set<std::u16string_view> taken;
            for (const RankCandidate& c : tried.candidates)
                taken.insert(unitsOf(c.block->sourceOfPassage(c.index).id));
            for (size_t p = 0; p < blocks.size() && settled; ++p) {
                if (view.oldest[p] >= *floor)
                    continue;
                const PassageBlock& block = *blocks[p];
                for (size_t i = 0; i < block.size() && settled; ++i) {
                    if (block.dateOf(i) < *floor)
                        settled = !taken.contains(unitsOf(block.sourceOfPassage(i).id));
                    if (block.cold() && block.sourceIndex.empty())
                        break; // one source, one date
                }
            }
        }
        if (!settled) {
            // The candidates of every date, as the share found promises (the rarer list only bounds them: two
            // words meet in a share of its passages). `leading` ranks every hit at once when the next part
            // would be more than a quarter of them, and so does this: parts that grow past it cost more than
            // the whole ranking they end in.
            const size_t expected = std::min(
                upper, size_t(double(found) * double(view.total[0]) / double(std::max<size_t>(passagesTaken, 1))) + 1);
            size_t high = 0;
            while (high < ranked.hits.size() && ranked.hits[high].score >= highest)
                ++high;
            const size_t promised = high == 0 ? expected : found * std::max<size_t>(rows, 1) / high * 5 / 4;
            target = std::max(target * 4, promised);
            if (target * 4 > expected)
                return std::nullopt;
            share = double(found) / double(passagesTaken) * 0.9;
            continue;
        }
        // The hits beside the rows: every other hit of the rows' meetings, their older sources too.
        QSet<QString> meetings;
        for (const SearchHit& hit : ranked.hits)
            meetings.insert(hit.source().meetingKey);
        bool more = false;
        for (size_t p = 0; p < blocks.size() && !more && !view.meetingsOfOneDate; ++p) {
            if (view.oldest[p] >= *floor)
                continue;
            const PassageBlock& block = *blocks[p];
            for (size_t i = 0; i < block.size() && !more; ++i)
                more = block.dateOf(i) < *floor && meetings.contains(block.sourceOfPassage(i).meetingKey);
        }
        if (more) {
            std::optional<KeywordCandidates> wider = gatherFrom(*floor, &meetings);
            if (!wider)
                return std::nullopt;
            PhraseTests widerTests = carried(tried.candidates, tried.phrases, wider->candidates);
            ranked = rank(query, *wider, {}, showing, &widerTests);
        }
        ranked.counted = false;
        ranked.results = 0;
        ranked.strong = 0;
        ranked.complete = false;
        return ranked;
    }
}

std::vector<SearchHit> SearchIndex::rank(const QString& query, const std::vector<RankCandidate>& passages,
                                         const std::vector<float>& vector)
{
    return rank(query, passages, vector, SearchShowing{}).hits;
}

SearchResults SearchIndex::rank(const QString& query, const std::vector<RankCandidate>& passages,
                                const std::vector<float>& vector, const SearchShowing& showing)
{
    return rank(query, wordsOf(query, passages), vector, showing);
}

SearchResults SearchIndex::leading(const QString& query, const std::vector<RankCandidate>& passages,
                                   const std::vector<float>& vector, const SearchShowing& showing)
{
    return leading(query, wordsOf(query, passages), vector, showing);
}

SearchIndex::KeywordCandidates SearchIndex::wordsOf(const QString& query, const std::vector<RankCandidate>& passages)
{
    // The candidates' own words give the terms each holds and the terms' counts.
    KeywordCandidates prepared;
    prepared.candidates = passages;
    prepared.total = passages.size();
    prepared.fromBlocks = true;
    prepared.allVisual = std::all_of(passages.begin(), passages.end(), [](const RankCandidate& c) {
        return (c.block->flags[c.index] & PassageBlock::visual) != 0;
    });
    const std::vector<QString> terms = queryTerms(tokens(query));
    std::vector<SearchWords::Id> termIds; // `none` for a term that no passage holds
    for (const QString& term : terms)
        termIds.push_back(SearchWords::find(qHash(term)));
    const size_t termCount = terms.size();
    const size_t masked = std::min<size_t>(termCount, 64);
    const size_t slices = slicesFor(passages.size());
    prepared.masks.resize(passages.size());
    std::vector<std::vector<size_t>> counts(slices, std::vector<size_t>(termCount, 0));
    std::vector<std::vector<std::vector<uint64_t>>> beyond(slices, std::vector<std::vector<uint64_t>>(termCount - masked));
    inSlices(passages.size(), slices, [&](size_t begin, size_t end, size_t slice) {
        std::vector<size_t>& df = counts[slice];
        for (size_t index = begin; index < end; ++index) {
            const RankCandidate& c = passages[index];
            const SearchWords::Id* words = c.block->wordsOf(c.index);
            const size_t count = c.block->wordCount(c.index);
            uint64_t mask = 0;
            for (size_t t = 0; t < termCount; ++t) {
                if (termIds[t] != SearchWords::none && containsWord(words, count, termIds[t])) {
                    ++df[t];
                    if (t < masked)
                        mask |= uint64_t(1) << t;
                    else
                        beyond[slice][t - masked].push_back(index);
                }
            }
            prepared.masks[index] = mask;
        }
    });
    prepared.counts.assign(termCount, 0);
    for (const std::vector<size_t>& part : counts) {
        for (size_t t = 0; t < termCount; ++t)
            prepared.counts[t] += part[t];
    }
    if (termCount > masked) {
        // Terms past the 64th are looked up by the candidate's place in the list.
        prepared.beyond.assign(termCount - masked, {});
        for (size_t t = 0; t < termCount - masked; ++t) {
            for (const auto& part : beyond)
                prepared.beyond[t].insert(prepared.beyond[t].end(), part[t].begin(), part[t].end());
        }
    }
    return prepared;
}

std::vector<SearchHit> SearchIndex::rank(const QString& query, const KeywordCandidates& prepared,
                                         const std::vector<float>& vector)
{
    return rank(query, prepared, vector, SearchShowing{}).hits;
}

SearchResults SearchIndex::rank(const QString& query, const KeywordCandidates& prepared,
                                const std::vector<float>& vector, const SearchShowing& showing)
{
    return rank(query, prepared, vector, showing, nullptr);
}

SearchIndex::PhraseTests SearchIndex::carried(const std::vector<RankCandidate>& from, const PhraseTests& known,
                                              const std::vector<RankCandidate>& to)
{
    PhraseTests made(to.size(), 0);
    if (known.size() != from.size())
        return made;
    // `from` is a part of `to` in its order: one walk pairs them (a candidate is one passage of one block).
    size_t k = 0;
    for (size_t i = 0; i < to.size() && k < from.size(); ++i) {
        if (to[i].block == from[k].block && to[i].index == from[k].index)
            made[i] = known[k++];
    }
    return made;
}

SearchResults SearchIndex::rank(const QString& query, const KeywordCandidates& prepared,
                                const std::vector<float>& vector, const SearchShowing& showing, PhraseTests* phrases)
{
    const bool bounded = !showing.everything;
    // A scope drops other meetings' passages before they are scored (the terms' weights stay those of every
    // passage of the kind, so a scoped hit scores as it does unscoped).
    const QString* scope = bounded && showing.scope ? &*showing.scope : nullptr;
    const std::vector<QString> allWords = tokens(query);
    if (allWords.empty())
        return {};
    const std::vector<QString> terms = queryTerms(allWords);
    const std::vector<RankCandidate>& passages = prepared.candidates;
    if (passages.empty() || prepared.total == 0)
        return {};
    if (phrases && phrases->size() != passages.size())
        phrases->assign(passages.size(), 0); // none known (slices write their own candidates' places)
    uint8_t* const tests = phrases ? phrases->data() : nullptr;

    const size_t termCount = terms.size();
    const size_t masked = std::min<size_t>(termCount, 64); // terms whose presence is kept as one bit each
    // Keyword candidates are nearly all hits, each of which may read its record from the file: worth the
    // threads from far fewer than a list that is only scanned.
    constexpr size_t hitCost = 16;
    const size_t slices = slicesFor(passages.size() * (prepared.fromBlocks ? 1 : hitCost));
    const std::vector<uint64_t>& masks = prepared.masks;
    // Whether candidate `index` holds term t, for the terms past the 64th.
    const auto holdsBeyond = [&](size_t index, size_t t) {
        const std::vector<uint64_t>& list = prepared.beyond[t - masked];
        return std::binary_search(list.begin(), list.end(), uint64_t(index));
    };

    // Term weights over the passages of the kind.
    const std::vector<double> weights = termWeights(prepared.total, prepared.counts);
    double total = 0;
    for (const double w : weights)
        total += w;
    const uint64_t allMasked = masked == 64 ? ~uint64_t(0) : (uint64_t(1) << masked) - 1;

    // The picture threshold.
    const QString foldedQuery = fold(query);
    const bool question = questionWords().contains(firstWord(foldedQuery));
    bool namesPicture = false;
    for (const QString& word : allWords)
        namesPicture = namesPicture || visualWords().contains(word);
    const bool allVisual = prepared.allVisual;
    double pictureThreshold = 0.7;
    if (allVisual)
        pictureThreshold = 0.5;
    else if (question)
        pictureThreshold = 0.7;
    else if (namesPicture || allWords.size() < 6)
        pictureThreshold = 0.5;

    // A plain ASCII query is matched against plain ASCII documents without folding or joining them; a query
    // that folds to one word is in every document that holds that word.
    const bool asciiQuery = SearchIndex::isAscii(foldedQuery);
    const bool wordQuery = allWords.size() == 1 && allWords.front() == foldedQuery;

    // A timed transcript window as the near-duplicate test reads it, gathered while scoring (in memory order).
    // A cold block's window has no words until a comparison needs them: they are made from its passage's text,
    // as the words' own hashes (ids would have to be looked up).
    struct Window {
        double seconds;
        const SearchWords::Id* words; // a warm block's ids
        size_t count;
        std::array<uint64_t, 2> bits;
        const PassageBlock* block;
        uint32_t index;
        const SearchPassage* passage; // when it was read for the phrase test
        const uint64_t* hashes;       // once made
    };
    constexpr uint32_t noWindow = ~uint32_t(0);
    struct Scored {
        double score;
        qint64 date;
        int32_t length;
        uint32_t candidate;
        uint32_t block;  // equal for hits of one block, so their `idRank`s compare
        uint32_t idRank; // the passage's `PassageBlock::idRank`
        uint32_t source; // equal for equal source ids
        uint32_t window; // its Window when it is a timed transcript window, else noWindow
        uint32_t owned;  // the passage read from the file for it (slice and place), else noOwner
        const SearchPassage* passage;
    };
    constexpr uint32_t noOwner = ~uint32_t(0);
    constexpr uint32_t ownedBits = 28; // a slice's own passages are numbered below 2^28
    // Similarities are read from the vectors' codes first, and in full only where they may pass their threshold.
    const VectorCodes::Query firstStage(vector);
    // Scores candidates [begin, end) into `out`, in candidate order. Pure: large lists are scored in slices on
    // several threads and joined in order, so the result does not depend on the slicing.
    // A slice writes its hits and windows from its first candidate's place on (it has at most one of each per
    // candidate), so the windows of all slices lie in one array with gaps and nothing is copied to join them;
    // the hits are moved together once. Neither array is cleared first: only what is written is read.
    const auto scoredStore = std::make_unique_for_overwrite<Scored[]>(passages.size());
    const auto windowStore = std::make_unique_for_overwrite<Window[]>(passages.size());
    std::vector<std::pair<size_t, size_t>> parts(slices); // per slice: the place of its first hit, and its hits
    std::vector<Numbering<std::u16string_view>> sourceParts(slices); // numbers of source ids, per slice
    std::vector<Numbering<const PassageBlock*>> blockParts(slices);   // and of blocks
    // The passages of cold blocks' hits, read from the file (per slice).
    std::vector<std::vector<std::shared_ptr<const SearchPassage>>> ownedParts(slices);
    // The content hashes of cold windows whose records the phrase test read (they end the record), per slice.
    // One buffer per slice, its room made before the slice begins (so pointers into it stay valid).
    std::vector<std::vector<uint64_t>> hashParts(slices);
    inSlices(passages.size(), slices, [&](size_t begin, size_t end, size_t slice) {
        Scored* const out = scoredStore.get() + begin;
        size_t outCount = 0;
        Window* const windows = windowStore.get();
        size_t windowEnd = begin;
        Numbering<std::u16string_view>& sources = sourceParts[slice];
        Numbering<const PassageBlock*>& blockNumbers = blockParts[slice];
        const PassageBlock* runBlock = nullptr;
        uint32_t blockNumber = 0;
        uint32_t sourceOf = 0;
        uint32_t source = 0;
        AsciiPhrase asciiPhrase(unitsOf(foldedQuery));
        PassageRecords::Spans records;
        {
            // The most hashes the slice's cold windows can read: those of the windows whose phrase test reads
            // their records (none when a one-word query finds every keyword hit by its word alone).
            size_t room = 0;
            for (size_t index = begin; asciiQuery && index < end; ++index) {
                const RankCandidate& c = passages[index];
                const uint8_t flags = c.block->flags[c.index];
                if (c.block->cold() && (flags & PassageBlock::timedTranscript) && (flags & PassageBlock::asciiDocument)
                    && !(wordQuery && (masks[index] & 1)))
                    room += c.block->contentWordCount(c.index);
            }
            hashParts[slice].reserve(room);
        }
        std::vector<uint32_t> asciiTests; // hits (places in `out`) whose ASCII documents are yet to be searched
        const std::vector<uint8_t> reach = firstStage.usable() ? reachable(firstStage, passages, begin, end, textThreshold,
                                                                           pictureThreshold)
                                                               : std::vector<uint8_t>();
        for (size_t index = begin; index < end; ++index) {
            const RankCandidate& candidate = passages[index];
            const PassageBlock& block = *candidate.block;
            const uint32_t at = candidate.index;
            if (scope && block.sourceOfPassage(at).meetingKey != *scope)
                continue;
            std::optional<double> similarity;
            if (!vector.empty()) {
                // A similarity that cannot reach its threshold is not computed: -infinity fails the threshold
                // test as it would have, and nothing else reads a similarity below its threshold.
                const uint8_t may = reach.empty() ? 3 : reach[index - begin];
                constexpr double below = -std::numeric_limits<double>::infinity();
                const double textSimilarity = may & 1 ? dot(vector, block.vectorOf(at, false)) : below;
                const double pictureSimilarity = may & 2 ? dot(vector, block.vectorOf(at, true)) : below;
                if (textSimilarity >= textThreshold)
                    similarity = textSimilarity;
                if (pictureSimilarity >= pictureThreshold)
                    similarity = std::max(similarity.value_or(pictureSimilarity), pictureSimilarity);
            }

            const uint64_t mask = masks[index];
            double share = 0;
            bool containsAll = (mask & allMasked) == allMasked;
            for (size_t t = 0; t < termCount; ++t) {
                const bool has = t < masked ? (mask >> t) & 1 : holdsBeyond(index, t);
                if (has)
                    share += weights[t];
                else
                    containsAll = false;
            }
            share /= total;
            const bool keyword = containsAll || (termCount >= 3 && share >= nearCompleteShare);

            double base = 0;
            if (keyword)
                base = std::max(keywordFloor, similarity.value_or(keywordFloor));
            else if (similarity)
                base = *similarity;
            else
                continue;

            // The passage itself, where the phrase test reads its text: a cold block's is read from the file now
            // (a hit that needs no test reads it when the hit's passage is first asked for).
            const SearchPassage* held = nullptr;
            uint32_t owned = noOwner;
            const bool ascii = (block.flags[at] & PassageBlock::asciiDocument) != 0;
            const bool tested = !(wordQuery && (mask & 1)) && (!ascii || asciiQuery);
            // A cold passage whose test an earlier ranking read is not read again: its hit reads its passage,
            // and its window its hashes, when they are first needed, as a hit that needs no test does.
            const uint8_t known = tests && block.cold() && tested ? tests[index] : 0;
            bool phrase = known == 2;
            const uint64_t* readHashes = nullptr;
            if (known) {
                // Known.
            } else if (block.cold() && tested && ascii) {
                // Only the text's bytes are read: the hit reads its passage when it is first asked for.
                std::string_view record;
                std::string_view text;
                if (!records.record(passages, index, end, record) || !PassageRecords::text(record, text))
                    continue; // a record that no longer reads is no hit
                phrase = asciiPhrase.foundIn(block.sourceOfPassage(at), text);
                if (tests)
                    tests[index] = phrase ? 2 : 1;
                if (block.flags[at] & PassageBlock::timedTranscript) {
                    // The window's content hashes end the record just read: the near-duplicate test takes them.
                    std::vector<uint64_t>& kept = hashParts[slice];
                    const size_t first = kept.size();
                    if (PassageRecords::endHashes(record, block.contentWordCount(at), kept))
                        readHashes = kept.data() + first;
                }
            } else if (block.cold() && tested) {
                std::shared_ptr<const SearchPassage> read = block.passage(at);
                if (!read)
                    continue; // a record that no longer reads is no hit
                held = read.get();
                owned = uint32_t(slice << ownedBits) | uint32_t(ownedParts[slice].size());
                ownedParts[slice].push_back(std::move(read));
            } else if (!block.cold()) {
                held = &block.passages[at];
            }
            if (wordQuery && (mask & 1)) {
                phrase = true;
            } else if (known || (ascii && block.cold())) {
                // Tested above, or before.
            } else if (ascii) {
                // A folded ASCII document is ASCII: its phrase test comes after the loop, with the others.
                if (asciiQuery)
                    asciiTests.push_back(uint32_t(outCount));
            } else {
                phrase = documentHolds(*held, foldedQuery);
                if (tests && block.cold())
                    tests[index] = phrase ? 2 : 1;
            }
            uint32_t window = noWindow;
            if (block.flags[at] & PassageBlock::timedTranscript) {
                window = uint32_t(windowEnd);
                windows[windowEnd++] = {block.timeOf(at), block.cold() ? nullptr : block.contentWordsOf(at),
                                        block.contentWordCount(at), block.contentBitsOf(at), &block, at, held,
                                        readHashes};
            }
            // A number for each block and each source id (made the same across slices below).
            if (&block != runBlock || block.sourceNumberOf(at) != sourceOf) {
                if (&block != runBlock)
                    blockNumber = blockNumbers.number(&block);
                runBlock = &block;
                sourceOf = block.sourceNumberOf(at);
                source = sources.number(unitsOf(block.sourceOfPassage(at).id));
            }
            out[outCount++] = {base + keywordWeight * share + (phrase ? phraseBonus : 0), block.dateOf(at),
                               int32_t(block.lengths[at]), uint32_t(index), blockNumber, block.idRank[at], source, window,
                               owned, held};
        }
        parts[slice] = {begin, outCount};
        // The phrase test of the ASCII documents, in one pass over their texts: texts lie scattered over the
        // heap, so the records of the hits a few places ahead (with the fields the lead is made of), and the
        // whole texts of the next ones, are asked for early and arrive while the current text is searched. A
        // found phrase adds its bonus to the score: the same sum as adding it in the loop (its last term).
        const auto tested = [&](size_t k) -> const SearchPassage& { return *out[asciiTests[k]].passage; };
        for (size_t k = 0; k < asciiTests.size(); ++k) {
            if (k + 12 < asciiTests.size()) {
                const SearchPassage& ahead = tested(k + 12);
                __builtin_prefetch(&ahead.text);
                __builtin_prefetch(&ahead.source.meetingTitle);
                __builtin_prefetch(&ahead.source.people);
                __builtin_prefetch(&ahead.source.title);
            }
            if (k + 2 < asciiTests.size()) {
                const QString& text = tested(k + 2).text;
                const char* units = reinterpret_cast<const char*>(text.constData());
                const size_t bytes = std::min<size_t>(size_t(text.size()) * sizeof(QChar), 4096);
                for (size_t at = 0; at < bytes; at += 64)
                    __builtin_prefetch(units + at);
            }
            if (asciiPhrase.foundIn(tested(k)))
                out[asciiTests[k]].score += phraseBonus;
        }
    });
    Window* const windows = windowStore.get();
    Numbering<std::u16string_view> sourceNumbers;
    Numbering<const PassageBlock*> blockNumbers;
    size_t count = 0; // hits joined so far, from the array's start
    if (slices == 1) {
        sourceNumbers = std::move(sourceParts[0]);
        blockNumbers = std::move(blockParts[0]);
        count = parts[0].second;
    } else {
        for (size_t k = 0; k < slices; ++k) {
            // A slice's numbers in the joined list, by source id and by block.
            std::vector<uint32_t> numbers(sourceParts[k].size());
            for (size_t number = 0; number < numbers.size(); ++number)
                numbers[number] = sourceNumbers.number(sourceParts[k].keys()[number]);
            std::vector<uint32_t> blocks(blockParts[k].size());
            for (size_t number = 0; number < blocks.size(); ++number)
                blocks[number] = blockNumbers.number(blockParts[k].keys()[number]);
            Scored* const from = scoredStore.get() + parts[k].first;
            for (Scored* hit = from; hit != from + parts[k].second; ++hit) {
                hit->source = numbers[hit->source];
                hit->block = blocks[hit->block];
            }
            // Moved down behind the hits before it: a slice has no more hits than candidates, so they never
            // move up, and a forward copy never overwrites a hit it has yet to copy.
            if (scoredStore.get() + count != from)
                std::copy(from, from + parts[k].second, scoredStore.get() + count);
            count += parts[k].second;
        }
    }
    const std::span<Scored> hits(scoredStore.get(), count);
    // Ties between blocks compare the passages' ids. Every id of a block begins with the block's shared prefix,
    // so two blocks whose prefixes differ before either ends order all their passages alike: as their prefixes.
    // Blocks are numbered in that order, and `prefixEnd[r]` is the last number whose prefix begins with number
    // r's; two blocks numbered beyond that range of each other are ordered by their numbers, and only ids of
    // blocks one of whose prefixes begins the other's are read.
    std::vector<uint32_t> prefixEnd(blockNumbers.size());
    {
        // The prefixes copied into one buffer (each block's record is read once), then ordered.
        std::u16string units;
        std::vector<std::pair<size_t, size_t>> spans(blockNumbers.size()); // by block number: start and length
        for (size_t number = 0; number < blockNumbers.size(); ++number) {
            const std::u16string_view prefix = unitsOf(blockNumbers.keys()[number]->prefixText);
            spans[number] = {units.size(), prefix.size()};
            units.append(prefix);
        }
        const auto prefixOf = [&](uint32_t number) {
            return std::u16string_view(units).substr(spans[number].first, spans[number].second);
        };
        std::vector<uint32_t> byPrefix(blockNumbers.size());
        for (size_t k = 0; k < byPrefix.size(); ++k)
            byPrefix[k] = uint32_t(k);
        std::sort(byPrefix.begin(), byPrefix.end(),
                  [&](uint32_t a, uint32_t b) { return unitsBefore(prefixOf(a), prefixOf(b)); });
        // The prefixes that begin with number r's follow it, all together; those that begin with one of them end
        // where its own range ends, so each range is found by hopping over the ranges inside it.
        for (size_t r = byPrefix.size(); r-- > 0;) {
            const std::u16string_view prefix = prefixOf(byPrefix[r]);
            size_t last = r;
            while (last + 1 < byPrefix.size() && prefixOf(byPrefix[last + 1]).starts_with(prefix))
                last = prefixEnd[last + 1];
            prefixEnd[r] = uint32_t(last);
        }
        std::vector<uint32_t> renumbered(byPrefix.size());
        for (size_t r = 0; r < byPrefix.size(); ++r)
            renumbered[byPrefix[r]] = uint32_t(r);
        for (Scored& hit : hits)
            hit.block = renumbered[hit.block];
    }
    // Score, then date, decide nearly every comparison; ties within a block compare numbers, ties between blocks
    // mostly the blocks' numbers, and only the rest read the passages' ids.
    // The ids of hits whose passages were not read, read for the few ties that need them.
    std::unordered_map<uint32_t, std::shared_ptr<const SearchPassage>> readForTies;
    const auto idOf = [&](const Scored& hit) -> const QString& {
        if (hit.passage)
            return hit.passage->id;
        auto& read = readForTies[hit.candidate];
        if (!read)
            read = passages[hit.candidate].block->readPassage(passages[hit.candidate].index);
        return read->id;
    };
    const auto before = [&prefixEnd, &idOf](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.date != b.date)
            return a.date > b.date;
        if (a.length != b.length && a.source == b.source)
            return a.length < b.length;
        if (a.block == b.block)
            return a.idRank < b.idRank;
        if (std::max(a.block, b.block) > prefixEnd[std::min(a.block, b.block)])
            return a.block < b.block;
        return SearchIndex::codePointLess(idOf(a), idOf(b));
    };
    // Every hit in order, unless the list's rules bound what is shown: then only each recording's hits are
    // ordered (the near-duplicate walk below), and the leading hits at the end.
    if (!bounded)
        std::stable_sort(hits.begin(), hits.end(), before);

    // Near-duplicate transcript windows: a hit close in time to a better kept one of the same recording that
    // shares nearly all its words is dropped. Recordings never affect each other, so each one's hits (in rank
    // order) are walked on their own, recordings in slices on several threads. Each recording's kept windows
    // are held in time order, so a hit is compared only with those near it in time.
    struct Recording {
        std::vector<Window*> timed; // finite times, in time order
        std::vector<Window*> other; // times that are not finite numbers, compared with every hit
        // The word hashes made for windows: the first `used` buffers are the recording's in hand, the others keep
        // their room for the next recordings of the slice (a query walks hundreds, each wanting a few).
        std::deque<std::vector<uint64_t>> hashes;
        size_t used = 0;
        // The read-ahead's lists, kept from one recording to the next for their room alone.
        std::vector<uint8_t> wanted;
        std::vector<std::pair<const PassageBlock*, Window*>> cold;
        std::vector<uint32_t> indices;
        std::vector<size_t> ends;
        std::vector<uint8_t> read;
        // An empty buffer for the hashes of the recording in hand; it stays in place until the next recording.
        std::vector<uint64_t>& buffer()
        {
            if (used == hashes.size())
                hashes.emplace_back();
            std::vector<uint64_t>& made = hashes[used++];
            made.clear();
            return made;
        }
        // The records of cold blocks read whole, for a recording with many hits among its windows: one read in
        // place of one for each window compared. A read costs about as much as copying several records, so a
        // recording whose hits are few beside its windows reads each window's hashes alone.
        size_t windowCount = 0; // the recording's timed hits
        std::vector<std::pair<const PassageBlock*, std::string>> wholes;
        bool fromRecords(const Window& window, std::vector<uint64_t>& made)
        {
            const PassageBlock& block = *window.block;
            if (windowCount < 8 || windowCount * 8 < block.size())
                return PassageRecords::contentHashes(block, window.index, made);
            auto found = std::find_if(wholes.begin(), wholes.end(), [&](const auto& w) { return w.first == &block; });
            if (found == wholes.end()) {
                wholes.emplace_back(&block, std::string());
                found = wholes.end() - 1;
                if (!PassageRecords::all(block, found->second))
                    found->first = nullptr; // read one by one instead
            }
            if (!found->first)
                return PassageRecords::contentHashes(block, window.index, made);
            return PassageRecords::contentHashes(block, window.index, found->second, made);
        }
        // A window's word hashes, made from its passage's text the first time they are needed.
        void ensure(Window& window)
        {
            if (window.hashes)
                return;
            std::vector<uint64_t>& made = buffer();
            if (!window.passage && window.block->cold() && fromRecords(window, made)) {
                // A cold window's record ends with them: nothing else of it is read.
                window.hashes = made.data();
                window.count = made.size();
                return;
            }
            made.clear();
            std::shared_ptr<const SearchPassage> read;
            const SearchPassage* passage = window.passage;
            if (!passage) {
                read = window.block->readPassage(window.index);
                passage = read.get();
            }
            SearchWords::contentHashes(passage->text, made);
            window.hashes = made.data();
            window.count = made.size();
        }
    };
    // How many of the sorted `a` and `b` both hold, or less once that cannot reach the overlap with `m` (m > 0).
    const auto shared = [](const auto* a, const auto* aEnd, const auto* b, const auto* bEnd, size_t m) {
        // The fewest shared words whose share of m reaches the overlap, found by the division the overlap test
        // makes (so the two never disagree), once for the pair rather than at every step.
        size_t need = size_t(duplicateOverlap * double(m));
        need = need > 2 ? need - 2 : 0;
        while (double(need) / double(m) < duplicateOverlap)
            ++need;
        size_t both = 0;
        while (a != aEnd && b != bEnd) {
            // The most words the two can still share; once that cannot reach the overlap, they are not alike.
            const size_t reach = both + size_t(std::min(aEnd - a, bEnd - b));
            if (reach < need)
                return size_t(0);
            // Without branches: which side steps is as good as random, and a mispredicted step costs more
            // than the step.
            const auto x = *a;
            const auto y = *b;
            both += x == y ? 1 : 0;
            a += x <= y ? 1 : 0;
            b += y <= x ? 1 : 0;
        }
        return both;
    };
    // Whether two windows may be alike by what memory holds of them (their times, word counts and summaries):
    // when not, they are not; when so, their words decide.
    const auto mayBeAlike = [](const Window& mine, const Window& other) {
        const size_t m = std::min(mine.count, other.count);
        if (std::fabs(mine.seconds - other.seconds) > duplicateWindow || m <= duplicateSize)
            return false;
        // Each bit one summary holds and the other lacks is a word only one of them holds.
        const auto only = [](const std::array<uint64_t, 2>& x, const std::array<uint64_t, 2>& y) {
            return size_t(__builtin_popcountll(x[0] & ~y[0]) + __builtin_popcountll(x[1] & ~y[1]));
        };
        const size_t most = std::min(mine.count - only(mine.bits, other.bits), other.count - only(other.bits, mine.bits));
        return double(most) / double(m) >= duplicateOverlap;
    };
    // The hashes of a recording's cold windows that the walk may compare, read before it: every timed hit that may
    // be alike with another of the recording's hits within the time window (the walk compares a hit only with kept
    // ones, a subset). Windows close in the file share a read; one the walk needs and this missed is read then.
    const auto readAhead = [&mayBeAlike](Recording& recording, std::vector<Window*>& group) {
        std::sort(group.begin(), group.end(), [](const Window* a, const Window* b) { return a->seconds < b->seconds; });
        std::vector<uint8_t>& wanted = recording.wanted;
        wanted.assign(group.size(), 0);
        for (size_t a = 0; a < group.size(); ++a) {
            for (size_t b = a + 1; b < group.size() && group[b]->seconds - group[a]->seconds <= duplicateWindow; ++b) {
                if ((!wanted[a] || !wanted[b]) && mayBeAlike(*group[a], *group[b]))
                    wanted[a] = wanted[b] = 1;
            }
        }
        // By block, in file order.
        std::vector<std::pair<const PassageBlock*, Window*>>& cold = recording.cold;
        cold.clear();
        for (size_t k = 0; k < group.size(); ++k) {
            if (wanted[k] && group[k]->block->cold() && !group[k]->passage && !group[k]->hashes)
                cold.emplace_back(group[k]->block, group[k]);
        }
        std::sort(cold.begin(), cold.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? std::less<>()(x.first, y.first) : x.second->index < y.second->index;
        });
        std::vector<uint32_t>& indices = recording.indices;
        std::vector<size_t>& ends = recording.ends;
        std::vector<uint8_t>& read = recording.read;
        for (size_t first = 0; first < cold.size();) {
            size_t last = first;
            while (last < cold.size() && cold[last].first == cold[first].first)
                ++last;
            indices.clear();
            for (size_t k = first; k < last; ++k)
                indices.push_back(cold[k].second->index);
            std::vector<uint64_t>& made = recording.buffer();
            size_t room = 0;
            for (size_t k = first; k < last; ++k)
                room += cold[k].second->count;
            made.reserve(room);
            PassageRecords::contentHashes(*cold[first].first, indices, made, ends, read);
            for (size_t k = first; k < last; ++k) {
                if (!read[k - first])
                    continue;
                Window& window = *cold[k].second;
                const size_t begin = k == first ? 0 : ends[k - first - 1];
                window.hashes = made.data() + begin;
                window.count = ends[k - first] - begin;
            }
            first = last;
        }
    };
    const auto duplicates = [&shared, &mayBeAlike](Recording& recording, Window& mine, Window& other) {
        if (!mayBeAlike(mine, other))
            return false;
        const size_t m = std::min(mine.count, other.count);
        size_t both = 0;
        if (mine.words && other.words) {
            both = shared(mine.words, mine.words + mine.count, other.words, other.words + other.count, m);
        } else {
            recording.ensure(mine);
            recording.ensure(other);
            const size_t made = std::min(mine.count, other.count);
            if (made <= duplicateSize)
                return false;
            both = shared(mine.hashes, mine.hashes + mine.count, other.hashes, other.hashes + other.count, made);
            return double(both) / double(made) >= duplicateOverlap;
        }
        return double(both) / double(m) >= duplicateOverlap;
    };
    // The timed transcript hits grouped by source, rank order kept within each group.
    std::vector<uint32_t> groupStart(sourceNumbers.size() + 1, 0);
    for (const Scored& hit : hits) {
        if (hit.window != noWindow)
            ++groupStart[hit.source + 1];
    }
    for (size_t g = 1; g < groupStart.size(); ++g)
        groupStart[g] += groupStart[g - 1];
    std::vector<uint32_t> grouped(groupStart.back());
    {
        std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (size_t h = 0; h < hits.size(); ++h) {
            if (hits[h].window != noWindow)
                grouped[next[hits[h].source]++] = uint32_t(h);
        }
    }
    if (bounded) {
        // In candidate order so far: each group put in rank order (a stable sort, as the whole list's is).
        for (size_t g = 0; g + 1 < groupStart.size(); ++g)
            std::stable_sort(grouped.begin() + groupStart[g], grouped.begin() + groupStart[g + 1],
                             [&](uint32_t a, uint32_t b) { return before(hits[a], hits[b]); });
    }
    std::vector<uint8_t> dropped(hits.size(), 0);
    // A slice walks the groups that start in it.
    inSlices(grouped.size(), slicesFor(grouped.size() * hitCost), [&](size_t begin, size_t end, size_t) {
        Recording recording;
        std::vector<Window*> ahead;
        auto group = size_t(std::lower_bound(groupStart.begin(), groupStart.end() - 1, uint32_t(begin)) - groupStart.begin());
        for (; group + 1 < groupStart.size() && groupStart[group] < end; ++group) {
            recording.timed.clear();
            recording.other.clear();
            recording.used = 0;
            recording.wholes.clear();
            recording.windowCount = groupStart[group + 1] - groupStart[group];
            ahead.clear();
            for (uint32_t g = groupStart[group]; g < groupStart[group + 1]; ++g) {
                Window& window = windows[hits[grouped[g]].window];
                if (std::isfinite(window.seconds))
                    ahead.push_back(&window);
            }
            readAhead(recording, ahead);
            for (uint32_t g = groupStart[group]; g < groupStart[group + 1]; ++g) {
                const uint32_t h = grouped[g];
                if (g + 2 < groupStart[group + 1])
                    __builtin_prefetch(windows[hits[grouped[g + 2]].window].words);
                Window& mine = windows[hits[h].window];
                const double seconds = mine.seconds;
                bool duplicate = false;
                for (Window* other : recording.other)
                    duplicate = duplicate || duplicates(recording, mine, *other);
                if (std::isfinite(seconds)) {
                    const double slack = duplicateWindow + 1 + std::fabs(seconds) * 1e-9;
                    auto it = std::lower_bound(recording.timed.begin(), recording.timed.end(), seconds - slack,
                                               [](const Window* e, double value) { return e->seconds < value; });
                    for (; !duplicate && it != recording.timed.end() && (*it)->seconds <= seconds + slack; ++it)
                        duplicate = duplicates(recording, mine, **it);
                } else {
                    for (Window* other : recording.timed)
                        duplicate = duplicate || duplicates(recording, mine, *other);
                }
                if (duplicate) {
                    dropped[h] = 1;
                    continue;
                }
                if (std::isfinite(seconds)) {
                    auto it = std::upper_bound(recording.timed.begin(), recording.timed.end(), seconds,
                                               [](double value, const Window* e) { return value < e->seconds; });
                    recording.timed.insert(it, &mine);
                } else {
                    recording.other.push_back(&mine);
                }
            }
        }
    });
    std::vector<uint32_t> kept;
    kept.reserve(hits.size());
    for (size_t h = 0; h < hits.size(); ++h) {
        if (!dropped[h])
            kept.push_back(uint32_t(h));
    }
    SearchResults results;
    std::vector<uint32_t> alongside; // hits, for `results.alongside`
    if (bounded) {
        // The counts over every kept hit, by the list's rules. Hidden meetings and the collapse go by source:
        // a source is of one meeting, and only its best collapsing hit counts.
        constexpr uint32_t none = ~uint32_t(0);
        std::vector<int8_t> hiddenSource(sourceNumbers.size(), -1);
        std::vector<uint32_t> bestOf(sourceNumbers.size(), none);
        const auto sourceOfHit = [&](const Scored& hit) -> const SearchSource& {
            const RankCandidate& c = passages[hit.candidate];
            return c.block->sourceOfPassage(c.index);
        };
        const auto collapsing = [&](const Scored& hit) {
            const RankCandidate& c = passages[hit.candidate];
            return SearchShowing::collapses(c.block->kindOf(c.index), (c.block->flags[c.index] & PassageBlock::visual) != 0);
        };
        for (const uint32_t h : kept) {
            const Scored& hit = hits[h];
            int8_t& hidden = hiddenSource[hit.source];
            if (hidden < 0)
                hidden = !showing.hidden.isEmpty() && showing.hidden.contains(sourceOfHit(hit).meetingKey) ? 1 : 0;
            if (collapsing(hit) && (bestOf[hit.source] == none || before(hit, hits[bestOf[hit.source]])))
                bestOf[hit.source] = h;
        }
        const auto counted = [&](uint32_t h) {
            const Scored& hit = hits[h];
            return hiddenSource[hit.source] == 0 && (!collapsing(hit) || bestOf[hit.source] == h);
        };
        double best = -std::numeric_limits<double>::infinity();
        for (const uint32_t h : kept) {
            if (counted(h)) {
                ++results.results;
                best = std::max(best, hits[h].score);
            }
        }
        if (results.results > 0) {
            // Ranked by score first, so the hits from the threshold up lead the counted list.
            const double threshold = SearchShowing::strongThreshold(best);
            size_t above = 0;
            for (const uint32_t h : kept)
                above += counted(h) && hits[h].score >= threshold ? 1 : 0;
            results.strong = std::max(above, std::min<size_t>(3, results.results));
        }
        // The leading kept hits, through the last counted one the rows show and at least as many as the rows.
        const size_t rows = size_t(std::max(showing.rows, 0));
        const size_t wanted = std::min(rows, showing.weaker ? results.results : results.strong);
        // Hits the order does not tell apart keep their candidate order, as in the stable sort of every hit.
        const auto byRank = [&](uint32_t a, uint32_t b) {
            return before(hits[a], hits[b]) || (a < b && !before(hits[b], hits[a]));
        };
        size_t lead = std::max<size_t>(rows, wanted);
        size_t length = 0;
        for (;;) {
            if (lead >= kept.size()) {
                std::stable_sort(kept.begin(), kept.end(), byRank);
                lead = kept.size();
            } else {
                std::partial_sort(kept.begin(), kept.begin() + qsizetype(lead), kept.end(), byRank);
            }
            size_t seen = 0;
            length = std::min(rows, lead);
            for (size_t k = 0; k < lead && seen < wanted; ++k) {
                if (counted(kept[k]) && ++seen == wanted)
                    length = std::max(length, k + 1);
            }
            if (seen == wanted || lead == kept.size())
                break;
            lead = std::min(kept.size(), lead * 4);
        }
        results.complete = length == kept.size();
        if (!results.complete) {
            // By source: whether it is of a leading hit's meeting (2: not yet known).
            std::vector<uint8_t> leadingSource(sourceNumbers.size(), 2);
            QSet<QString> meetings;
            for (size_t k = 0; k < length; ++k)
                meetings.insert(sourceOfHit(hits[kept[k]]).meetingKey);
            std::vector<uint32_t> others;
            for (size_t k = length; k < kept.size(); ++k) {
                uint8_t& known = leadingSource[hits[kept[k]].source];
                if (known == 2)
                    known = meetings.contains(sourceOfHit(hits[kept[k]]).meetingKey) ? 1 : 0;
                if (known == 1)
                    others.push_back(kept[k]);
            }
            std::stable_sort(others.begin(), others.end(), byRank);
            alongside = std::move(others);
        }
        kept.resize(length);
    }

    // The hits themselves: each shares its passage with the block (no passage is copied), made in slices.
    const auto make = [&](const std::vector<uint32_t>& chosen, std::vector<SearchHit>& result) {
        result.resize(chosen.size());
        inSlices(chosen.size(), slicesFor(chosen.size()), [&](size_t begin, size_t end, size_t) {
            const PassageBlock* owned = nullptr;
            PassageBlockRef owner;
            for (size_t k = begin; k < end; ++k) {
                const Scored& hit = hits[chosen[k]];
                if (hit.owned != noOwner) {
                    result[k] = SearchHit(ownedParts[hit.owned >> ownedBits][hit.owned & ((1u << ownedBits) - 1)], hit.score);
                    continue;
                }
                const RankCandidate& candidate = passages[hit.candidate];
                if (candidate.block != owned) {
                    owned = candidate.block;
                    owner = candidate.block->shared_from_this();
                }
                if (candidate.block->cold())
                    result[k] = SearchHit(owner, candidate.index, hit.score); // read when first asked for
                else
                    result[k] = SearchHit(std::shared_ptr<const SearchPassage>(owner, hit.passage), hit.score);
            }
        });
    };
    make(kept, results.hits);
    make(alongside, results.alongside);
    return results;
}

bool SearchIndex::codePointLess(const QString& a, const QString& b) { return unitsBefore(unitsOf(a), unitsOf(b)); }
