// Ranking of one query: weighted keywords blended with text and picture similarity, thresholds, order, and the
// drop of transcript passages that repeat a better one.
#include "search/SearchIndex.h"
#include "summaries/LlamaModel.h"

#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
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

// Whether the lower-case ASCII `needle` occurs in the ASCII segments joined by single spaces, ignoring case.
bool containsAsciiPhrase(std::initializer_list<const QString*> segments, const QByteArray& needle)
{
    thread_local std::string joined;
    joined.clear();
    bool first = true;
    for (const QString* segment : segments) {
        if (!first)
            joined.push_back(' ');
        first = false;
        const size_t at = joined.size();
        joined.resize(at + size_t(segment->size()));
        const char16_t* from = reinterpret_cast<const char16_t*>(segment->constData());
        char* to = joined.data() + at;
        for (qsizetype i = 0; i < segment->size(); ++i) {
            const unsigned c = from[i];
            to[i] = char(c + (c - unsigned(u'A') < 26u ? 32u : 0u));
        }
    }
    return std::string_view(joined).find(std::string_view(needle.constData(), size_t(needle.size())))
           != std::string_view::npos;
}

} // namespace

qsizetype SearchIndex::characters(const QString& text)
{
    bool simple = true; // no marks, surrogates or CR LF pairs: one character per code unit
    for (const QChar c : text)
        simple = simple && c.unicode() < 0x300 && c.unicode() != u'\r';
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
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

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Whether the folded form of `document` holds `foldedQuery`, without folding plain ASCII text.
bool containsFolded(const QString& document, const QString& foldedQuery)
{
    if (isAscii(document))
        return document.contains(foldedQuery, Qt::CaseInsensitive);
    return SearchIndex::fold(document).contains(foldedQuery);
}

} // namespace

bool SearchIndex::isStopWord(const QString& word) { return stopWords().contains(word); }

QString SearchIndex::fold(const QString& text)
{
    if (isAscii(text))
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
            if (kind == SearchKind::all || block->kinds[i] == kind)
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

std::vector<SearchHit> SearchIndex::rank(const QString& query, const std::vector<RankCandidate>& passages,
                                         const std::vector<float>& vector)
{
    const std::vector<QString> allWords = tokens(query);
    std::vector<QString> terms;
    for (const QString& word : allWords) {
        if (!stopWords().contains(word))
            terms.push_back(word);
    }
    if (terms.empty()) {
        if (allWords.empty())
            return {};
        terms = allWords; // a query of stop words only searches for them
    }
    if (passages.empty())
        return {};

    std::vector<SearchWords::Id> termIds; // `none` for a term that no passage holds
    for (const QString& term : terms)
        termIds.push_back(SearchWords::find(qHash(term)));
    const size_t termCount = terms.size();
    const size_t masked = std::min<size_t>(termCount, 64); // terms whose presence is kept as one bit each
    const size_t slices = slicesFor(passages.size());

    // Which terms each candidate holds (one bit per term), and how many candidates hold each term.
    std::vector<uint64_t> masks(passages.size());
    std::vector<std::vector<size_t>> counts(slices, std::vector<size_t>(termCount, 0));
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
                }
            }
            masks[index] = mask;
        }
    });

    // Term weights over the candidates.
    const double n = double(passages.size());
    std::vector<double> weights(termCount);
    double total = 0;
    for (size_t t = 0; t < termCount; ++t) {
        double df = 0;
        for (const std::vector<size_t>& part : counts)
            df += double(part[t]);
        weights[t] = std::log((n + 1) / (df + 1) + 1);
        total += weights[t];
    }
    const uint64_t allMasked = masked == 64 ? ~uint64_t(0) : (uint64_t(1) << masked) - 1;

    // The picture threshold.
    const QString foldedQuery = fold(query);
    const bool question = questionWords().contains(firstWord(foldedQuery));
    bool namesPicture = false;
    for (const QString& word : allWords)
        namesPicture = namesPicture || visualWords().contains(word);
    const bool allVisual = std::all_of(passages.begin(), passages.end(), [](const RankCandidate& c) {
        return (c.block->flags[c.index] & PassageBlock::visual) != 0;
    });
    double pictureThreshold = 0.7;
    if (allVisual)
        pictureThreshold = 0.5;
    else if (question)
        pictureThreshold = 0.7;
    else if (namesPicture || allWords.size() < 6)
        pictureThreshold = 0.5;

    // A plain ASCII query is matched against plain ASCII documents without folding or joining them.
    const bool asciiQuery = isAscii(foldedQuery);
    const QByteArray asciiNeedle = asciiQuery ? foldedQuery.toLatin1() : QByteArray();

    struct Scored {
        double score;
        qint64 date;
        int32_t length;
        uint32_t candidate;
    };
    // Scores candidates [begin, end) into `out`, in candidate order. Pure: large lists are scored in slices on
    // several threads and joined in order, so the result does not depend on the slicing.
    std::vector<std::vector<Scored>> parts(slices);
    inSlices(passages.size(), slices, [&](size_t begin, size_t end, size_t slice) {
        std::vector<Scored>& out = parts[slice];
        for (size_t index = begin; index < end; ++index) {
            const RankCandidate& candidate = passages[index];
            const PassageBlock& block = *candidate.block;
            const uint32_t at = candidate.index;
            std::optional<double> similarity;
            if (!vector.empty()) {
                const SearchPassage& passage = block.passages[at];
                const double textSimilarity = dot(vector, passage.vector);
                const double pictureSimilarity = dot(vector, passage.imageVector);
                if (textSimilarity >= textThreshold)
                    similarity = textSimilarity;
                if (pictureSimilarity >= pictureThreshold)
                    similarity = std::max(similarity.value_or(pictureSimilarity), pictureSimilarity);
            }

            const uint64_t mask = masks[index];
            double share = 0;
            bool containsAll = (mask & allMasked) == allMasked;
            for (size_t t = 0; t < termCount; ++t) {
                const bool has = t < masked ? (mask >> t) & 1
                                            : termIds[t] != SearchWords::none
                                                  && containsWord(block.wordsOf(at), block.wordCount(at), termIds[t]);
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

            const SearchPassage& passage = block.passages[at];
            bool phrase = false;
            if (asciiQuery && (block.flags[at] & PassageBlock::asciiDocument)) {
                phrase = containsAsciiPhrase(
                    {&passage.source.meetingTitle, &passage.source.people, &passage.source.title, &passage.text},
                    asciiNeedle);
            } else {
                const QString document = passage.source.meetingTitle + QLatin1Char(' ') + passage.source.people
                                         + QLatin1Char(' ') + passage.source.title + QLatin1Char(' ') + passage.text;
                phrase = containsFolded(document, foldedQuery);
            }
            out.push_back({base + keywordWeight * share + (phrase ? phraseBonus : 0), block.dates[at],
                           block.lengths[at], uint32_t(index)});
        }
    });
    std::vector<Scored> hits;
    if (slices == 1) {
        hits = std::move(parts[0]);
    } else {
        size_t count = 0;
        for (const std::vector<Scored>& part : parts)
            count += part.size();
        hits.reserve(count);
        for (std::vector<Scored>& part : parts)
            hits.insert(hits.end(), part.begin(), part.end());
    }

    // Score, then date, decide nearly every comparison from the packed values; the passages are read only on ties.
    std::stable_sort(hits.begin(), hits.end(), [&passages](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.date != b.date)
            return a.date > b.date;
        const SearchPassage& x = passages[a.candidate].passage();
        const SearchPassage& y = passages[b.candidate].passage();
        if (a.length != b.length && x.source.id == y.source.id)
            return a.length < b.length;
        return x.id < y.id;
    });

    // Near-duplicate transcript windows: a hit close in time to a better kept one of the same recording that
    // shares nearly all its words is dropped. Each recording's kept windows are held in time order, so a hit is
    // compared only with those near it in time.
    struct Seen {
        double seconds;
        const SearchWords::Id* words;
        size_t count;
    };
    struct Recording {
        std::vector<Seen> timed; // finite times, in time order
        std::vector<Seen> other; // times that are not finite numbers, compared with every hit
    };
    const auto duplicates = [](double seconds, const SearchWords::Id* mine, size_t mineCount, const Seen& other) {
        const size_t m = std::min(mineCount, other.count);
        if (std::fabs(seconds - other.seconds) > duplicateWindow || m <= duplicateSize)
            return false;
        size_t both = 0;
        const SearchWords::Id* a = mine;
        const SearchWords::Id* aEnd = mine + mineCount;
        const SearchWords::Id* b = other.words;
        const SearchWords::Id* bEnd = other.words + other.count;
        while (a != aEnd && b != bEnd) {
            // The most words the two can still share; once that cannot reach the overlap, they are not alike.
            const size_t most = both + size_t(std::min(aEnd - a, bEnd - b));
            if (double(most) / double(m) < duplicateOverlap)
                return false;
            if (*a < *b) {
                ++a;
            } else if (*b < *a) {
                ++b;
            } else {
                ++both;
                ++a;
                ++b;
            }
        }
        return double(both) / double(m) >= duplicateOverlap;
    };
    std::unordered_map<QString, Recording> seen;
    const QString* lastSource = nullptr;
    Recording* lastRecording = nullptr;
    std::vector<uint32_t> kept;
    kept.reserve(hits.size());
    for (size_t h = 0; h < hits.size(); ++h) {
        const RankCandidate& candidate = passages[hits[h].candidate];
        const PassageBlock& block = *candidate.block;
        const uint32_t at = candidate.index;
        if (!(block.flags[at] & PassageBlock::timedTranscript)) {
            kept.push_back(uint32_t(h));
            continue;
        }
        const SearchPassage& passage = block.passages[at];
        const QString& source = passage.source.id;
        if (!lastSource || lastSource->constData() != source.constData() || lastSource->size() != source.size()) {
            lastRecording = &seen[source];
            lastSource = &source;
        }
        Recording& recording = *lastRecording;
        const double seconds = *passage.seconds;
        const SearchWords::Id* mine = block.contentWordsOf(at);
        const size_t mineCount = block.contentWordCount(at);
        bool duplicate = false;
        for (const Seen& other : recording.other)
            duplicate = duplicate || duplicates(seconds, mine, mineCount, other);
        if (std::isfinite(seconds)) {
            const double slack = duplicateWindow + 1 + std::fabs(seconds) * 1e-9;
            auto it = std::lower_bound(recording.timed.begin(), recording.timed.end(), seconds - slack,
                                       [](const Seen& e, double value) { return e.seconds < value; });
            for (; !duplicate && it != recording.timed.end() && it->seconds <= seconds + slack; ++it)
                duplicate = duplicates(seconds, mine, mineCount, *it);
        } else {
            for (const Seen& other : recording.timed)
                duplicate = duplicate || duplicates(seconds, mine, mineCount, other);
        }
        if (duplicate)
            continue;
        const Seen entry{seconds, mine, mineCount};
        if (std::isfinite(seconds)) {
            auto it = std::upper_bound(recording.timed.begin(), recording.timed.end(), seconds,
                                       [](double value, const Seen& e) { return value < e.seconds; });
            recording.timed.insert(it, entry);
        } else {
            recording.other.push_back(entry);
        }
        kept.push_back(uint32_t(h));
    }

    // The hits themselves: copies of their passages (texts and vectors are shared, not copied), made in slices.
    std::vector<SearchHit> result(kept.size());
    inSlices(kept.size(), slicesFor(kept.size()), [&](size_t begin, size_t end, size_t) {
        for (size_t k = begin; k < end; ++k) {
            const Scored& hit = hits[kept[k]];
            result[k].passage = passages[hit.candidate].passage();
            result[k].score = hit.score;
        }
    });
    return result;
}
