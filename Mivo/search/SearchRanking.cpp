// Ranking of one query: weighted keywords blended with text and picture similarity, thresholds, order, and the
// drop of transcript passages that repeat a better one.
#include "search/SearchIndex.h"
#include "summaries/LlamaModel.h"

#include <QSet>
#include <QThread>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <deque>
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

// Single-precision dot product in eight running sums, so the compiler can keep them in vector registers.
double dot(const std::vector<float>& a, const std::vector<float>& b)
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

bool containsHash(const std::vector<size_t>& sorted, size_t hash)
{
    return std::binary_search(sorted.begin(), sorted.end(), hash);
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

std::vector<SearchHit> SearchIndex::rank(const QString& query, const std::vector<SearchPassage>& passages,
                                         const std::vector<float>& vector)
{
    auto block = PassageBlock::make(passages);
    std::vector<RankCandidate> candidates;
    for (size_t i = 0; i < block->passages.size(); ++i)
        candidates.push_back({&block->passages[i], &block->words[i], &block->contentWords[i], block->lengths[i]});
    return rank(query, candidates, vector);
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

    std::vector<size_t> termHashes;
    for (const QString& term : terms)
        termHashes.push_back(qHash(term));

    // Term weights over the candidates.
    const double n = double(passages.size());
    std::vector<double> weights(terms.size());
    double total = 0;
    for (size_t t = 0; t < terms.size(); ++t) {
        double df = 0;
        for (const RankCandidate& candidate : passages)
            df += containsHash(*candidate.words, termHashes[t]) ? 1 : 0;
        weights[t] = std::log((n + 1) / (df + 1) + 1);
        total += weights[t];
    }

    // The picture threshold.
    const QString foldedQuery = fold(query);
    const bool question = questionWords().contains(firstWord(foldedQuery));
    bool namesPicture = false;
    for (const QString& word : allWords)
        namesPicture = namesPicture || visualWords().contains(word);
    const bool allVisual = std::all_of(passages.begin(), passages.end(),
                                       [](const RankCandidate& c) { return c.passage->visual; });
    double pictureThreshold = 0.7;
    if (allVisual)
        pictureThreshold = 0.5;
    else if (question)
        pictureThreshold = 0.7;
    else if (namesPicture || allWords.size() < 6)
        pictureThreshold = 0.5;

    struct Scored {
        const RankCandidate* candidate;
        double score;
        qsizetype length;
    };
    // Scores candidates [begin, end) into `out`, in candidate order. Pure: large lists are scored in slices on
    // several threads and joined in order, so the result does not depend on the slicing.
    const auto score = [&](size_t begin, size_t end, std::vector<Scored>& out) {
    for (size_t index = begin; index < end; ++index) {
        const RankCandidate& candidate = passages[index];
        const SearchPassage& passage = *candidate.passage;
        const double textSimilarity = dot(vector, passage.vector);
        const double pictureSimilarity = dot(vector, passage.imageVector);
        std::optional<double> similarity;
        if (textSimilarity >= textThreshold)
            similarity = textSimilarity;
        if (pictureSimilarity >= pictureThreshold)
            similarity = std::max(similarity.value_or(pictureSimilarity), pictureSimilarity);

        double share = 0;
        bool containsAll = true;
        for (size_t t = 0; t < terms.size(); ++t) {
            if (containsHash(*candidate.words, termHashes[t]))
                share += weights[t];
            else
                containsAll = false;
        }
        share /= total;
        const bool keyword = containsAll || (terms.size() >= 3 && share >= nearCompleteShare);

        double base = 0;
        if (keyword)
            base = std::max(keywordFloor, similarity.value_or(keywordFloor));
        else if (similarity)
            base = *similarity;
        else
            continue;

        const QString document = passage.source.meetingTitle + QLatin1Char(' ') + passage.source.people
                                 + QLatin1Char(' ') + passage.source.title + QLatin1Char(' ') + passage.text;
        const bool phrase = containsFolded(document, foldedQuery);
        out.push_back({&candidate, base + keywordWeight * share + (phrase ? phraseBonus : 0),
                        candidate.length >= 0 ? candidate.length : characters(passage.text)});
    }
    };
    std::vector<Scored> hits;
    const size_t slices = passages.size() < 20000 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    if (slices == 1) {
        score(0, passages.size(), hits);
    } else {
        std::vector<std::vector<Scored>> parts(slices);
        std::vector<std::thread> workers;
        const size_t step = (passages.size() + slices - 1) / slices;
        for (size_t k = 1; k < slices; ++k)
            workers.emplace_back(score, std::min(passages.size(), k * step), std::min(passages.size(), (k + 1) * step),
                                 std::ref(parts[k]));
        score(0, std::min(passages.size(), step), parts[0]);
        for (std::thread& worker : workers)
            worker.join();
        for (std::vector<Scored>& part : parts)
            hits.insert(hits.end(), part.begin(), part.end());
    }

    std::stable_sort(hits.begin(), hits.end(), [](const Scored& a, const Scored& b) {
        const SearchPassage& x = *a.candidate->passage;
        const SearchPassage& y = *b.candidate->passage;
        if (a.score != b.score)
            return a.score > b.score;
        if (x.source.date != y.source.date)
            return x.source.date > y.source.date;
        if (x.source.id == y.source.id && a.length != b.length)
            return a.length < b.length;
        return x.id < y.id;
    });

    // Near-duplicate transcript windows: a hit close in time to a better kept one of the same recording that
    // shares nearly all its words is dropped.
    struct Seen {
        double seconds;
        const std::vector<size_t>* words;
    };
    std::unordered_map<QString, std::vector<Seen>> seen;
    std::vector<SearchHit> result;
    result.reserve(hits.size());
    std::deque<std::vector<size_t>> computed; // words of candidates made without them (not from the index)
    for (const Scored& hit : hits) {
        const SearchPassage& passage = *hit.candidate->passage;
        if (passage.source.kind != SearchKind::transcript || !passage.seconds) {
            result.push_back({passage, hit.score});
            continue;
        }
        const std::vector<size_t>* words = hit.candidate->contentWords;
        if (!words) {
            std::vector<size_t>& made = computed.emplace_back();
            for (const QString& word : tokens(passage.text)) {
                if (!stopWords().contains(word))
                    made.push_back(qHash(word));
            }
            std::sort(made.begin(), made.end());
            made.erase(std::unique(made.begin(), made.end()), made.end());
            words = &made;
        }
        bool duplicate = false;
        auto& list = seen[passage.source.id];
        const std::vector<size_t>& mine = *words;
        for (const Seen& other : list) {
            const size_t m = std::min(mine.size(), other.words->size());
            if (std::fabs(*passage.seconds - other.seconds) > duplicateWindow || m <= duplicateSize)
                continue;
            size_t both = 0;
            auto a = mine.begin();
            auto b = other.words->begin();
            while (a != mine.end() && b != other.words->end()) {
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
            if (double(both) / double(m) >= duplicateOverlap) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        list.push_back({*passage.seconds, words});
        result.push_back({passage, hit.score});
    }
    return result;
}
