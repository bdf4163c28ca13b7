// Search bench. Indexes a generated library of 1,000 meetings (hour-long transcripts, notes, summaries) by
// keywords, then reports: passages cut per second, the index file's size and its load time on a relaunch, memory,
// and search latency p50/p95 over 1,000 and 10,000 meetings (with 768-value vectors on every passage, as meaning
// search ranks them) beside a plain scan of the same vectors. Then embeds passages of the library with the
// embedder on a generated model of the family's full shape, beside llama.cpp's own embedding loop (tokenise,
// one batch, decode, pooled vector) on the same model and texts.
//   cmake --build build --target bench_search && build/bin/bench_search
// Options: --meetings 1000  --threads 2  --embed 50 (passages to embed; 0 skips)  --model folder (reuse a model)
//          --keep folder (library and index kept there: a second run starts from the saved index)
//          --load-only (stop after the load and memory figures)
//          --vector-sources N (then write and read a file whose first N sources carry vectors, and stop)
//          --corpus plain|varied (plain: eight sentences repeated, so broad queries hit nearly every passage, the
//          worst case; varied: words drawn from a large vocabulary by a Zipf-like law, so a query word hits a few
//          percent of the passages)  --latency-only (skips the relaunch and memory lines)  --scales 1,10
//          --rounds 30 (queries timed per figure)  --near 3 (percent of passages whose vector is put near the
//          query vector in the second latency set, at cosines 0.6 to 0.95; 0 skips that set)
//          --keywords-only (no vector sets: the keyword figures beside SQLite FTS5 only)
//          --embed-pass 3 (only the embedding pass over 3 meetings in three ways, see embeddingPass; --stride 4
//          --sequences 4 --batch-ids 2048: texts and ids of a call of the third way; --q4: a model generated
//          for the run is quantised to Q4_K_M in place of Q8_0)
//          --libraries 1000,10000 (the keyword figures beside FTS5 at each library size in one run, and a table;
//          with --keep and --reuse a kept index is loaded once instead of cut, as a relaunch loads it, and FTS5's
//          database of an earlier run is opened instead of built; --ours-only skips FTS5; --cut-rounds 3:
//          only the cut from no index, in turn with FTS5's build, that many times, and the medians; --profile
//          "query": only that query, --rounds times, for a profiler, and no FTS5; may be given several times;
//          --profile-rows: the profiled queries ask for the panel's rows first, as searchRows does, not the whole search;
//          --profile-counts: as the panel asks, the rows first and then (when they came uncounted) the whole search,
//          timed to the rows and to the counts;
//          --every-rounds N: the rounds of "every hit in order", a slow figure at 10,000 meetings; 0 skips it;
//          --touch-transcripts: with --reuse, every transcript file of a kept library is made a second newer
//          first, so the load is a refresh that cuts them all again over the kept index file, as after a copy
//          or a restore of the library: the file then holds the old postings beside the new)
// Every library is of distinct meetings (--meetings 10000 writes 10,000 of them). Beside our keyword search the
// bench builds SQLite FTS5 (BM25) over the same passages and times both on the same queries, our search as the
// application runs it (the published blocks, the candidate step, the ranking), with the index file's and the
// FTS5 file's sizes and the loaded index's resident memory. Goals: a broad two-word query within 50 ms, a query
// that no passage can match (a word none holds beside broad ones) with no hits within 1 ms p95, a rare
// word at least as fast as FTS5, the loaded index within 150 MB above the process before it. The table that ends a
// --libraries run judges each library beside FTS5 too: every query's p50 and p95 (the whole search, and the rows
// shown first) at or under FTS5's, the index file no larger, the cut and the load no slower than FTS5's build.
#include "EmbeddingTestModel.h"
#include "support/PeakMemory.h"
#include "search/SearchEmbedder.h"
#include "search/SearchIndex.h"
#include "search/SearchIndexFile.h"
#include "search/SearchModelStore.h"
#include "summaries/LlamaModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <llama.h>
#include <sqlite3.h>
#include <malloc.h>
#include <map>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

namespace {

qint64 peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

const QStringList sentences{
    QStringLiteral("We looked at the retainer pricing for the spring campaign and the numbers are close."),
    QStringLiteral("Can you send me the proposal with the three options by Friday?"),
    QStringLiteral("The design review moved to Tuesday because the agency needs another week."),
    QStringLiteral("Our budget for the pilot is between fifteen hundred and three thousand dollars."),
    QStringLiteral("I will add the DNS record tonight so the landing page goes live tomorrow."),
    QStringLiteral("They asked whether the onboarding flow can be translated into German and Spanish."),
    QStringLiteral("The hiring plan needs two backend engineers before the launch in October."),
    QStringLiteral("Legal wants the vendor contract signed before we share any customer data."),
};

// The varied corpus: the word of each frequency rank (common English words first, then made-up words of two or
// more syllables, one for each rank) and a Zipf-like draw of ranks (weight 1 / (rank + 1)).
constexpr int variedVocabulary = 30000;

QString variedWord(int rank)
{
    static const char* const common[] = {"the", "and", "to", "we", "i", "that", "it", "is", "of", "a", "you", "for",
                                         "on", "this", "so", "be", "with", "have", "they", "can", "what", "our", "in",
                                         "not", "but", "will", "just", "think", "if", "at"};
    constexpr int commonCount = int(sizeof(common) / sizeof(common[0]));
    if (rank < commonCount)
        return QString::fromLatin1(common[rank]);
    static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "pe", "da", "go",
                                            "fu", "be", "zi", "ho", "ra", "le", "mo", "ni", "tu", "ga", "po",
                                            "si", "de", "ku", "ma", "re", "to", "vi", "na", "bo", "ze"};
    int n = rank - commonCount + 32; // at least two syllables; every syllable two letters, so words are distinct
    QString word;
    while (n > 0) {
        word.prepend(QLatin1String(syllables[n % 32]));
        n /= 32;
    }
    return word;
}

int variedRank(std::mt19937& random)
{
    static const std::vector<double> cumulative = [] {
        std::vector<double> sums(variedVocabulary);
        double sum = 0;
        for (int r = 0; r < variedVocabulary; ++r)
            sums[size_t(r)] = sum += 1.0 / double(r + 1);
        return sums;
    }();
    const double at = std::uniform_real_distribution<double>(0, cumulative.back())(random);
    return int(std::min<size_t>(size_t(std::upper_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin()),
                                size_t(variedVocabulary - 1)));
}

// A sentence of 6 to 18 varied words, capitalised, ending in a full stop or a question mark.
QString variedSentence(std::mt19937& random)
{
    QStringList words;
    const int count = 6 + int(random() % 13);
    for (int w = 0; w < count; ++w)
        words << variedWord(variedRank(random));
    words[0][0] = words[0][0].toUpper();
    return words.join(QLatin1Char(' ')) + (random() % 5 ? QLatin1Char('.') : QLatin1Char('?'));
}

// About 150 words a minute for 60 minutes; a word unique to the meeting now and then. Without `json` only the
// draws are made (the generator left where the transcript leaves it) and nothing is returned: a kept file is not
// made again, but what the library draws after it must stay the same.
QByteArray hourOfTalk(int meeting, std::mt19937& random, bool varied, bool json = true)
{
    QJsonArray lines;
    int words = 0;
    double t = 0;
    for (int i = 0; words < 9000; ++i) {
        QString text = varied ? variedSentence(random) : sentences[int(random() % uint32_t(sentences.size()))];
        if (i % 40 == 0 && json)
            text += QStringLiteral(" Project codename m%1x%2.").arg(meeting).arg(i);
        else if (i % 40 == 0)
            text += QStringLiteral(" Project codename m.");
        words += int(text.count(QLatin1Char(' '))) + 1;
        if (!json)
            continue;
        lines.append(QJsonObject{{QStringLiteral("speaker"), i % 2 ? QStringLiteral("them") : QStringLiteral("me")},
                                 {QStringLiteral("start"), t},
                                 {QStringLiteral("text"), text},
                                 {QStringLiteral("who"), i % 2 ? QStringLiteral("Grace") : QStringLiteral("Ada")}});
        t += 4.2;
    }
    return json ? QJsonDocument(lines).toJson(QJsonDocument::Compact) : QByteArray();
}

// Files already in `folder` are left as they are (so a kept library keeps its fingerprints).
std::vector<SearchSource> library(const QString& folder, int meetings, bool varied)
{
    std::mt19937 random(7);
    std::vector<SearchSource> sources;
    QDir().mkpath(folder);
    for (int m = 0; m < meetings; ++m) {
        const QString key = QStringLiteral("meeting-%1").arg(m);
        const QString title = QStringLiteral("Weekly sync %1").arg(m);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000 + qint64(m) * 86400000, Qt::UTC);
        const QString people = QStringLiteral("Ada Lovelace ada@example.com, Grace Hopper grace@example.com");
        const QString path = folder + QStringLiteral("/%1.json").arg(m);
        QFile file(path);
        const bool kept = file.exists();
        const QByteArray talk = hourOfTalk(m, random, varied, !kept);
        if (!kept && file.open(QIODevice::WriteOnly))
            file.write(talk);
        file.close();
        QString notes;
        for (int i = 0; i < 12; ++i)
            notes += (varied ? variedSentence(random) : sentences[int(random() % uint32_t(sentences.size()))])
                     + QLatin1Char(' ');
        sources.emplace_back(key + QStringLiteral(":meeting"), key, title, date, people, SearchKind::meeting, title,
                             title + QLatin1Char('\n') + people, std::nullopt, std::nullopt, QStringLiteral("overview"));
        sources.emplace_back(key + QStringLiteral(":notes"), key, title, date, people, SearchKind::note,
                             QStringLiteral("Notes"), notes, std::nullopt, std::nullopt, QStringLiteral("notes"));
        sources.emplace_back(key + QStringLiteral(":summary"), key, title, date, people, SearchKind::note,
                             QStringLiteral("Summary"), notes.left(600), std::nullopt, std::nullopt, QStringLiteral("summary"));
        sources.emplace_back(key + QStringLiteral(":transcript"), key, title, date, people, SearchKind::transcript,
                             QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path), std::nullopt,
                             QStringLiteral("recording"));
    }
    return sources;
}

std::vector<float> randomUnit(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    std::vector<float> v(SearchEmbedder::dimensions);
    float sum = 0;
    for (float& x : v) {
        x = normal(random);
        sum += x * x;
    }
    for (float& x : v)
        x /= std::sqrt(sum);
    return v;
}

struct Latency {
    double p50 = 0;
    double p95 = 0;
};

Latency percentiles(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

Latency measure(const std::function<void(int)>& run, int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run(i);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return percentiles(std::move(ms));
}

// Commands timed in turn, round by round (so a loaded machine's slow stretches fall on all alike).
std::vector<Latency> measureAllInTurn(const std::vector<std::function<void()>>& commands, int rounds)
{
    std::vector<std::vector<double>> ms(commands.size());
    for (int i = 0; i < rounds; ++i) {
        for (size_t c = 0; c < commands.size(); ++c) {
            QElapsedTimer timer;
            timer.start();
            commands[c]();
            ms[c].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<Latency> out;
    for (std::vector<double>& list : ms)
        out.push_back(percentiles(std::move(list)));
    return out;
}

struct LatencySettings {
    int meetings = 1000;
    bool varied = false;
    std::vector<int> scales{1, 10};
    int rounds = 30;
    int nearPercent = 3; // passages whose text vector lies close to the query vector, in the second set
};

// A unit vector at cosine `cosine` from the unit vector `axis`, in a random direction otherwise.
std::vector<float> unitAt(std::mt19937& random, const std::vector<float>& axis, double cosine)
{
    std::vector<float> r = randomUnit(random);
    double along = 0;
    for (size_t k = 0; k < r.size(); ++k)
        along += double(r[k]) * double(axis[k]);
    double norm = 0;
    for (size_t k = 0; k < r.size(); ++k) {
        r[k] = float(double(r[k]) - along * double(axis[k]));
        norm += double(r[k]) * double(r[k]);
    }
    const double side = std::sqrt(std::max(0.0, 1 - cosine * cosine)) / std::sqrt(norm);
    for (size_t k = 0; k < r.size(); ++k)
        r[k] = float(cosine * double(axis[k]) + side * double(r[k]));
    return r;
}

// The blocks again with a vector on every passage: random ones (cosines with any query near 0), or with
// `nearPercent` of the passages at cosines from 0.6 to 0.95 from `axis`.
std::vector<PassageBlockRef> withVectors(const std::vector<PassageBlockRef>& published, const std::vector<float>& axis,
                                         int nearPercent, size_t* above)
{
    std::mt19937 random(13);
    std::vector<PassageBlockRef> blocks;
    for (const PassageBlockRef& block : published) {
        std::vector<SearchPassage> copy = block->materialize();
        for (SearchPassage& passage : copy) {
            if (int(random() % 100) < nearPercent) {
                const double cosine = std::uniform_real_distribution<double>(0.6, 0.95)(random);
                passage.vector = unitAt(random, axis, cosine);
                *above += cosine >= 0.68 ? 1 : 0;
            } else {
                passage.vector = randomUnit(random);
            }
        }
        blocks.push_back(PassageBlock::make(std::move(copy)));
    }
    return blocks;
}

// The candidates of the blocks listed `scale` times (shared, not copied), as a library that many times larger.
std::vector<RankCandidate> repeatedCandidates(const std::vector<PassageBlockRef>& blocks, int scale)
{
    std::vector<PassageBlockRef> repeated;
    for (int copy = 0; copy < scale; ++copy)
        repeated.insert(repeated.end(), blocks.begin(), blocks.end());
    return SearchIndex::candidates(repeated);
}

Latency measureWith(VectorCodes::Kernel kernel, const std::function<void(int)>& run, int rounds)
{
    const VectorCodes::Kernel before = VectorCodes::kernel();
    VectorCodes::setKernel(kernel);
    const Latency latency = measure(run, rounds);
    VectorCodes::setKernel(before);
    return latency;
}

const char* kernelName(VectorCodes::Kernel kernel)
{
    switch (kernel) {
    case VectorCodes::Kernel::fullPrecision:
        return "full precision";
    case VectorCodes::Kernel::portable:
        return "portable";
    case VectorCodes::Kernel::avx2:
        return "AVX2";
    }
    return "?";
}

struct QuerySet {
    QStringList broad;
    QStringList rare;
    QStringList nothing; // broad words beside one that no passage holds: no passage can match (goal: under 1 ms)
};

// Broad queries, and queries that only a few passages hold (a code name, a rare word): the cost of scoring
// alone. In the varied corpus a word's rank sets how many passages hold it (rank 100: about a tenth).
QuerySet querySet(bool varied)
{
    QStringList queries{QStringLiteral("vendor contract"), QStringLiteral("what is the hiring plan before the launch"),
                        QStringLiteral("pricing"), QStringLiteral("codename m512x40"),
                        QStringLiteral("landing page DNS record"), QStringLiteral("budget for the pilot")};
    QStringList rare{QStringLiteral("codename m512x40"), QStringLiteral("m77x120"), QStringLiteral("lisbon offsite")};
    QStringList nothing{QStringLiteral("what did we decide on the hiring plan"), QStringLiteral("vendor contract zqxjv")};
    if (varied) {
        const auto w = [](int rank) { return variedWord(rank); };
        queries = QStringList{w(100), w(300) + QLatin1Char(' ') + w(150), QStringLiteral("what can we think of ") + w(400),
                              w(1000), w(120) + QLatin1Char(' ') + w(200) + QLatin1Char(' ') + w(250), w(60)};
        rare = QStringList{w(5000), w(9000) + QLatin1Char(' ') + w(3000), QStringLiteral("codename m512x40")};
        nothing = QStringList{w(100) + QStringLiteral(" zqxjv"), w(300) + QLatin1Char(' ') + w(150) + QStringLiteral(" qwzx")};
    }
    return {queries, rare, nothing};
}

// Latency: keyword ranking and meaning ranking (a vector on every passage) over the library and over it repeated.
// The repeated list holds the blocks several times (shared, not copied), so the work is that many times the scan.
// Meaning ranking reads the vectors' codes first and the floats only where a similarity may pass its threshold;
// "full precision" is the same ranking with that first stage off (every float read), the plain vector scan a loop
// over the floats alone. The first set of vectors is random (no passage near the query); the second puts a share
// of the passages near it, so the cost of the exact stage for the passages that pass shows.
void reportLatency(const std::vector<PassageBlockRef>& published, const LatencySettings& settings)
{
    std::mt19937 random(11);
    const std::vector<float> queryVector = randomUnit(random);
    size_t nearAbove = 0;
    std::vector<PassageBlockRef> blocks = withVectors(published, queryVector, 0, &nearAbove);
    {
        qint64 floats = 0;
        qint64 codes = 0;
        for (const PassageBlockRef& block : blocks) {
            for (size_t i = 0; i < block->size(); ++i)
                floats += qint64((block->vectorOf(i, false).size() + block->vectorOf(i, true).size()) * sizeof(float));
            codes += qint64(block->codes.capacity() + block->vectorCodes.capacity() * sizeof(VectorCodes::Code));
        }
        std::printf("  vectors %.0f MiB; their codes (bytes, scales, bounds) %.0f MiB, %.1f %% of the vectors; first "
                    "stage kernel %s\n",
                    mib(floats), mib(codes), 100.0 * double(codes) / double(std::max<qint64>(floats, 1)),
                    kernelName(VectorCodes::kernel()));
    }
    const QuerySet set = querySet(settings.varied);
    const QStringList& queries = set.broad;
    const QStringList& rare = set.rare;
    const auto meaningLatency = [&](const std::vector<RankCandidate>& candidates, VectorCodes::Kernel kernel) {
        return measureWith(
            kernel, [&](int i) { (void)SearchIndex::rank(queries[i % queries.size()], candidates, queryVector); },
            settings.rounds);
    };
    for (int scale : settings.scales) {
        const std::vector<RankCandidate> candidates = repeatedCandidates(blocks, scale);
        if (scale == settings.scales.front()) {
            QStringList counts;
            for (const QString& query : queries + rare)
                counts << QStringLiteral("\"%1\" %2").arg(query).arg(SearchIndex::rank(query, candidates, {}).size());
            std::printf("  keyword hits over %d meetings: %s\n", settings.meetings * scale,
                        qPrintable(counts.join(QStringLiteral(", "))));
        }
        const int rounds = settings.rounds;
        const Latency keywords =
            measure([&](int i) { (void)SearchIndex::rank(queries[i % queries.size()], candidates, {}); }, rounds);
        const Latency meaning = meaningLatency(candidates, VectorCodes::kernel());
        const Latency full = meaningLatency(candidates, VectorCodes::Kernel::fullPrecision);
        const Latency selective =
            measure([&](int i) { (void)SearchIndex::rank(rare[i % rare.size()], candidates, queryVector); }, rounds);
        const Latency selectiveKeywords =
            measure([&](int i) { (void)SearchIndex::rank(rare[i % rare.size()], candidates, {}); }, rounds);
        std::printf("  selective queries over %d meetings: keywords p50 %.1f ms p95 %.1f ms; with vectors p50 %.1f ms "
                    "p95 %.1f ms\n",
                    settings.meetings * scale, selectiveKeywords.p50, selectiveKeywords.p95, selective.p50,
                    selective.p95);
        const Latency scan = measure(
            [&](int) {
                float best = -2;
                for (const RankCandidate& c : candidates) {
                    float sum = 0;
                    const float* v = c.block->vectorOf(c.index, false).data();
                    for (size_t k = 0; k < queryVector.size(); ++k)
                        sum += queryVector[k] * v[k];
                    best = std::max(best, sum);
                }
                if (best < -1)
                    std::printf("?");
            },
            rounds);
        std::printf("  search over %d meetings (%zu passages): keywords p50 %.1f ms p95 %.1f ms; with vectors p50 %.1f ms "
                    "p95 %.1f ms (full precision p50 %.1f ms p95 %.1f ms); plain vector scan p50 %.1f ms p95 %.1f ms\n",
                    settings.meetings * scale, candidates.size(), keywords.p50, keywords.p95, meaning.p50, meaning.p95,
                    full.p50, full.p95, scan.p50, scan.p95);
        if (scale == settings.scales.front() && VectorCodes::kernel() != VectorCodes::Kernel::portable) {
            const Latency portable = meaningLatency(candidates, VectorCodes::Kernel::portable);
            std::printf("  with vectors, portable first stage: p50 %.1f ms p95 %.1f ms\n", portable.p50, portable.p95);
        }
    }
    if (settings.nearPercent <= 0)
        return;
    blocks.clear();
    nearAbove = 0;
    blocks = withVectors(published, queryVector, settings.nearPercent, &nearAbove);
    for (int scale : settings.scales) {
        const std::vector<RankCandidate> candidates = repeatedCandidates(blocks, scale);
        const size_t hits = SearchIndex::rank(queries.front(), candidates, queryVector).size();
        const Latency meaning = meaningLatency(candidates, VectorCodes::kernel());
        const Latency full = meaningLatency(candidates, VectorCodes::Kernel::fullPrecision);
        std::printf("  %d %% of passages near the query vector (%zu at 0.68 or more) over %d meetings: with vectors p50 "
                    "%.1f ms p95 %.1f ms (full precision p50 %.1f ms p95 %.1f ms); \"%s\" %zu hits\n",
                    settings.nearPercent, nearAbove * size_t(scale), settings.meetings * scale, meaning.p50,
                    meaning.p95, full.p50, full.p95, qPrintable(queries.front()), hits);
    }
}

// SQLite FTS5 over the same passages: one row per passage holding the text our ranking reads (meeting title,
// people, title and text), the unicode61 tokenizer with diacritics removed (our folding), queried with the same
// terms (stop words left out) all required, as our keyword hits hold every term, and ranked by BM25 with every
// hit read back, as our ranking returns every hit in order.
struct Fts5 {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    ~Fts5()
    {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
};

QString ftsQuery(const QString& query)
{
    QStringList terms;
    QStringList all;
    for (const QString& word : SearchIndex::tokens(query)) {
        all << word;
        if (!SearchIndex::isStopWord(word))
            terms << word;
    }
    if (terms.isEmpty())
        terms = all;
    for (QString& term : terms)
        term = QLatin1Char('"') + term + QLatin1Char('"');
    return terms.join(QLatin1Char(' '));
}

bool prepareFts5Query(Fts5& fts)
{
    return sqlite3_prepare_v2(fts.db, "SELECT rowid, bm25(passages) FROM passages WHERE passages MATCH ? ORDER BY bm25(passages)",
                              -1, &fts.query, nullptr)
           == SQLITE_OK;
}

// A database an earlier run built and kept, when it holds `passages` rows; else nothing.
std::unique_ptr<Fts5> openFts5(const QString& path, size_t passages)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    auto fts = std::make_unique<Fts5>();
    if (sqlite3_open_v2(path.toUtf8().constData(), &fts->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_stmt* count = nullptr;
    size_t rows = 0;
    if (sqlite3_prepare_v2(fts->db, "SELECT count(*) FROM passages", -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW)
        rows = size_t(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
    if (rows != passages || !prepareFts5Query(*fts))
        return nullptr;
    return fts;
}

std::unique_ptr<Fts5> buildFts5(const QString& path, const std::vector<PassageBlockRef>& blocks, double* seconds)
{
    QFile::remove(path);
    auto fts = std::make_unique<Fts5>();
    if (sqlite3_open(path.toUtf8().constData(), &fts->db) != SQLITE_OK)
        return nullptr;
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(fts->db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(fts->db, "CREATE VIRTUAL TABLE passages USING fts5(body, tokenize = 'unicode61 remove_diacritics 2')",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_exec(fts->db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(fts->db, "INSERT INTO passages(body) VALUES (?)", -1, &insert, nullptr);
    // A failed write (a full disk) fails the build: its figures would be those of a part of the passages.
    bool written = insert != nullptr;
    for (const PassageBlockRef& block : blocks) {
        for (const SearchPassage& passage : block->materialize()) {
            const SearchSource& s = passage.source;
            const QByteArray body = (s.meetingTitle + QLatin1Char('\n') + s.people + QLatin1Char('\n') + s.title
                                     + QLatin1Char('\n') + passage.text).toUtf8();
            sqlite3_bind_text(insert, 1, body.constData(), int(body.size()), SQLITE_TRANSIENT);
            written = written && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    written = written && sqlite3_exec(fts->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    written = written
              && sqlite3_exec(fts->db, "INSERT INTO passages(passages) VALUES ('optimize')", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!written) {
        std::printf("  FTS5: the build failed: %s\n", sqlite3_errmsg(fts->db));
        return nullptr;
    }
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    prepareFts5Query(*fts);
    return fts;
}

size_t runFts5(Fts5& fts, const QString& query)
{
    const QByteArray match = ftsQuery(query).toUtf8();
    sqlite3_bind_text(fts.query, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
    size_t rows = 0;
    double sink = 0;
    while (sqlite3_step(fts.query) == SQLITE_ROW) {
        sink += sqlite3_column_double(fts.query, 1);
        ++rows;
    }
    sqlite3_reset(fts.query);
    return sink > 1e300 ? 0 : rows;
}

// One query's figures beside FTS5.
struct Row {
    QString query;
    bool rare = false;
    bool nothing = false;
    bool twoWords = false;
    double ours = 0, ours95 = 0, candidates = 0, theirs = 0, theirs95 = 0;
    size_t ourHits = 0, theirHits = 0;
    double rows = 0, rows95 = 0, counts = 0, counts95 = 0; // rows first: to the rows, and to the counts after them
};

// Our keyword search as the application runs it beside FTS5 over the same passages and queries. Returns whether
// the goals held; `rows` gets each query's figures.
// With `oursOnly` FTS5 is neither built nor timed (its figures read 0), for quick runs and profiles of our side.
// With `keptFts5` a database of the same passages that an earlier run kept at `ftsPath` is opened, not built.
bool reportBesideFts5(SearchIndex& index, const QString& ftsPath, const QuerySet& queries, int rounds, qint64 indexMemory,
                      std::vector<Row>* rows = nullptr, bool oursOnly = false, bool keptFts5 = false,
                      int everyRounds = -1, double* built = nullptr)
{
    const std::vector<PassageBlockRef> published = index.published();
    double buildSeconds = 0;
    std::unique_ptr<Fts5> fts;
    if (!oursOnly && keptFts5) {
        if ((fts = openFts5(ftsPath, index.passageCount())))
            std::printf("  FTS5 over the same %zu passages: kept from an earlier run (not built), file %.0f MiB\n",
                        index.passageCount(), mib(QFileInfo(ftsPath).size()));
    }
    if (!oursOnly && !fts) {
        fts = buildFts5(ftsPath, published, &buildSeconds);
        if (!fts || !fts->query) {
            std::printf("  FTS5: the database could not be built\n");
            return false;
        }
        std::printf("  FTS5 over the same %zu passages: built in %.1f s, file %.0f MiB\n", index.passageCount(),
                    buildSeconds, mib(QFileInfo(ftsPath).size()));
        if (built)
            *built = buildSeconds;
    }
    const SearchIndex::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    if (everyRounds < 0)
        everyRounds = rounds;
    bool good = true;
    const auto row = [&](const QString& query, bool isRare, bool nothing = false) {
        size_t ours = 0, theirs = 0;
        // The candidate step of the real path: the query's terms looked up in the postings of the index file (and
        // the words of blocks not yet in it), the passages that hold them joined.
        const Latency candidates
            = measure([&](int) { (void)index.keywordCandidates(query, SearchKind::all, false); }, rounds);
        // As the search panel asks: the counts of its status line over every hit, and the hits its 40 rows need.
        SearchShowing panel;
        panel.everything = false;
        size_t counted = 0;
        const auto panelSearch = [&] {
            const SearchResults results = index.search(query, SearchKind::all, false, stop, panel);
            ours = results.results;
            counted = results.hits.size();
        };
        // As the panel now asks: its rows first, then (when they came before every hit was ranked) the counts.
        // The time to the rows and the time to the counts (both steps) of each round.
        std::vector<double> toRows;
        std::vector<double> toCounts;
        bool same = true;
        const auto twoSteps = [&] {
            QElapsedTimer timer;
            timer.start();
            const SearchResults rows = index.searchRows(query, SearchKind::all, false, stop, panel);
            toRows.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!rows.counted) {
                const SearchResults counts = index.search(query, SearchKind::all, false, stop, panel);
                if (toRows.size() == 1) {
                    // The rows must be the whole search's: checked once a query.
                    const auto ids = [](const std::vector<SearchHit>& hits) {
                        QStringList out;
                        for (const SearchHit& hit : hits)
                            out << hit.id() + QLatin1Char('@') + QString::number(hit.score, 'g', 17);
                        return out;
                    };
                    same = ids(rows.hits) == ids(counts.hits) && ids(rows.alongside) == ids(counts.alongside);
                }
            }
            toCounts.push_back(double(timer.nsecsElapsed()) / 1e6);
        };
        // The whole search alone, both steps and FTS5 in turn, round by round.
        std::vector<std::function<void()>> commands{panelSearch, twoSteps};
        if (fts)
            commands.push_back([&] { theirs = runFts5(*fts, query); });
        const std::vector<Latency> timed = measureAllInTurn(commands, rounds);
        const Latency real = timed[0];
        const Latency lite = fts ? timed[2] : Latency{};
        const Latency rowsFirst = percentiles(toRows);
        const Latency countsAfter = percentiles(toCounts);
        // Every hit in rank order (what a list without rules gets).
        size_t every = 0;
        const Latency whole = everyRounds > 0
            ? measure([&](int) { every = index.search(query, SearchKind::all, false, stop).size(); }, everyRounds)
            : Latency{};
        const bool twoWords = SearchIndex::tokens(query).size() == 2;
        std::printf("    %-6s \"%s\": ours p50 %.1f ms p95 %.1f ms (candidate step p50 %.1f ms), %zu results counted, %zu hits "
                    "made · every hit in order p50 %.1f ms p95 %.1f ms, %zu hits · FTS5 p50 %.1f ms p95 %.1f ms, %zu hits · "
                    "ours/FTS5 %.2f\n",
                    nothing ? "none" : isRare ? "rare" : "broad", qPrintable(query), real.p50, real.p95, candidates.p50, ours,
                    counted, whole.p50, whole.p95, every, lite.p50, lite.p95, theirs, lite.p50 > 0 ? real.p50 / lite.p50 : -1);
        std::printf("           rows first: to the rows p50 %.1f ms p95 %.1f ms (/FTS5 %.2f), to the counts p50 %.1f ms p95 "
                    "%.1f ms (/FTS5 %.2f)%s\n",
                    rowsFirst.p50, rowsFirst.p95, lite.p50 > 0 ? rowsFirst.p50 / lite.p50 : -1, countsAfter.p50,
                    countsAfter.p95, lite.p50 > 0 ? countsAfter.p50 / lite.p50 : -1,
                    same ? "" : " · THE ROWS DIFFER FROM THE WHOLE SEARCH'S");
        good = good && same;
        if (nothing && (ours != 0 || real.p95 >= 1.0)) {
            std::printf("      a query that no passage can match: goal no hits within 1 ms\n");
            good = false;
        }
        if (!isRare && !nothing && ours == 0) {
            std::printf("      a broad query that matches nothing\n");
            good = false;
        }
        if (!isRare && twoWords && rowsFirst.p95 > 50)
            good = false;
        if (isRare && fts && real.p50 > lite.p50)
            good = false;
        if (rows)
            rows->push_back({query, isRare, nothing, twoWords, real.p50, real.p95, candidates.p50, lite.p50, lite.p95, ours,
                             theirs, rowsFirst.p50, rowsFirst.p95, countsAfter.p50, countsAfter.p95});
    };
    for (const QString& query : queries.broad)
        row(query, false);
    for (const QString& query : queries.rare)
        row(query, true);
    for (const QString& query : queries.nothing)
        row(query, false, true);
    const bool memory = indexMemory <= (150ll << 20);
    std::printf("  loaded index %.0f MiB above the process before it (goal at most 150 MiB) · %s\n", mib(indexMemory),
                memory ? "within" : "OVER");
    std::printf("  keyword goals (broad two words within 50 ms, rare at least as fast as FTS5, every broad query matching): "
                "%s\n", good ? "met" : "MISSED");
    return good && memory;
}

// Where a loaded index's memory goes: the columns every passage keeps, the sources (one per block), the
// postings' word lists (the lists themselves stay in the file), and what the heap holds in use.
void reportIndexMemory(const SearchIndex& index)
{
    qint64 columns = 0, vectors = 0, dictionaries = 0;
    size_t passages = 0, warm = 0, sourceRecords = 0;
    std::set<const PostingRun*> runs;
    for (const PassageBlockRef& block : index.published()) {
        passages += block->size();
        warm += block->passages.size();
        sourceRecords += block->sources.size();
        columns += qint64(block->lengths.bytes() + block->dates.capacity() * sizeof(qint64)
                          + block->kinds.capacity() * sizeof(SearchKind) + block->times.capacity() * sizeof(double)
                          + block->flags.capacity() + block->sourceOf.capacity() * 4 + block->idRank.bytes()
                          + block->recordStart.capacity() * 4 + block->sourceIndex.capacity() * 4
                          + block->words.capacity() * 4 + block->contentWords.capacity() * 4
                          + block->wordStart.capacity() * 4 + block->contentStart.bytes()
                          + block->contentBits.capacity() * sizeof(block->contentBits[0]));
        vectors += qint64(block->codes.capacity() + block->vectorCodes.capacity() * sizeof(VectorCodes::Code));
        for (size_t i = 0; i < block->size(); ++i)
            vectors += qint64((block->vectorOf(i, false).size() + block->vectorOf(i, true).size()) * sizeof(float));
        if (block->run && runs.insert(block->run.get()).second)
            dictionaries += qint64(block->run->words.capacity() * sizeof(PostingRun::Word));
    }
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  loaded index of %zu passages (%zu held in memory): columns %.0f MiB, %zu source records, "
                "postings word lists %.1f MiB in %zu segments, vectors %.0f MiB; heap in use %.0f MiB, process "
                "resident %.0f MiB\n",
                passages, warm, mib(columns), sourceRecords, mib(dictionaries), runs.size(), mib(vectors),
                mib(qint64(heap.uordblks + heap.hblkhd)), mib(PeakMemory::resident()));
}

// The processor seconds of the whole process so far.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The keyword figures at several library sizes in one run: for each, a library of that many distinct meetings is
// cut (timed, with the periodic writes of the index file), the file's size read, the index let go and loaded again
// as a relaunch loads it (its resident memory above the process before it), and our search timed beside FTS5 on
// the same passages and queries. A table of the figures ends the run.
bool keywordScales(const QDir& dir, const std::vector<int>& libraries, bool varied, int rounds, bool reuse,
                   bool oursOnly, int cutRounds, const QStringList& profiled = {}, bool profileRows = false,
                   int everyRounds = -1, bool profileCounts = false, bool touchTranscripts = false)
{
    struct Scale {
        int meetings;
        int passages;
        double cut, load, file, fts, memory;
        std::vector<Row> rows;
        double ftsBuild = -1; // seconds, when FTS5 was built in this run
    };
    std::vector<Scale> scales;
    const QuerySet queries = querySet(varied);
    const QString corpus = varied ? QStringLiteral("-varied") : QString();
    bool good = true;
    for (const int meetings : libraries) {
        std::printf("search bench, keywords: %d meetings, %d threads, %s corpus\n", meetings,
                    QThreadPool::globalInstance()->maxThreadCount(), varied ? "varied" : "plain");
        QElapsedTimer timer;
        timer.start();
        const std::vector<SearchSource> sources = library(dir.filePath(QStringLiteral("media") + corpus), meetings, varied);
        std::printf("  library written: %zu sources in %.1f s\n", sources.size(), double(timer.elapsed()) / 1000.0);
        const QString cache = dir.filePath(QStringLiteral("Search%1%2/index-v1.plist").arg(corpus).arg(meetings));
        if (!reuse)
            QFile::remove(cache); // else a kept index is loaded, and the cut's figure is its load
        if (cutRounds > 0) {
            // The cut of the whole library from no index, in turn with FTS5's build over the same passages; the
            // medians and their ratio. Nothing else is timed.
            std::vector<double> ours;
            std::vector<double> theirs;
            double file = 0;
            const QString ftsPath = dir.filePath(QStringLiteral("fts5%1%2.sqlite").arg(corpus).arg(meetings));
            for (int round = 0; round < cutRounds; ++round) {
                QFile::remove(cache);
                SearchIndex index(cache);
                timer.restart();
                const double cpuBefore = processCpuSeconds();
                const int passages = index.prepare(sources, false, {}, {}).passageCount;
                ours.push_back(double(timer.nsecsElapsed()) / 1e9);
                const double cpu = processCpuSeconds() - cpuBefore;
                file = mib(QFileInfo(cache).size());
                double seconds = 0;
                if (!buildFts5(ftsPath, index.published(), &seconds)) {
                    std::printf("  FTS5: the database could not be built\n");
                    return false;
                }
                theirs.push_back(seconds);
                std::printf("  round %d: cut %d passages in %.2f s (%.2f processor s), index file %.1f MiB · FTS5 built in "
                            "%.2f s, file %.1f MiB\n",
                            round + 1, passages, ours.back(), cpu, file, seconds, mib(QFileInfo(ftsPath).size()));
                QFile::remove(ftsPath);
            }
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            const double a = median(ours);
            const double b = median(theirs);
            std::printf("  cut median %.2f s · FTS5 build median %.2f s · ours/FTS5 %.2f · goal no slower: %s\n", a, b, a / b,
                        a <= b ? "met" : "MISSED");
            good = good && a <= b;
            continue;
        }
        Scale scale{meetings, 0, -1, 0, 0, 0, 0, {}};
        // A kept index is loaded once, as a relaunch loads it: a first load let go before the measured one would
        // leave its words numbered and its freed heap behind, which the measured load then reuses uncounted.
        const bool kept = reuse && QFileInfo::exists(cache);
        const double fileBefore = kept ? mib(QFileInfo(cache).size()) : 0;
        if (kept && touchTranscripts) {
            // Every transcript file a second newer (what a copy or a restore of the library does to them): the
            // load below is then a refresh that cuts every transcript again over the kept file.
            int touched = 0;
            for (const SearchSource& source : sources) {
                if (source.kind != SearchKind::transcript || !source.url)
                    continue;
                const QByteArray path = QFile::encodeName(source.url->toLocalFile());
                struct stat info {};
                if (::stat(path.constData(), &info) != 0)
                    continue;
                timespec times[2] = {info.st_atim, info.st_mtim};
                times[1].tv_sec += 1;
                touched += ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0 ? 1 : 0;
            }
            std::printf("  %d transcript files made a second newer: the load cuts them again over the kept file "
                        "(%.1f MiB)\n", touched, fileBefore);
        }
        if (!kept) {
            SearchIndex index(cache);
            timer.restart();
            scale.passages = index.prepare(sources, false, {}, {}).passageCount;
            scale.cut = double(timer.elapsed()) / 1000.0;
            std::printf("  cut: %d passages in %.1f s (%.0f passages/s); index file %.1f MiB\n", scale.passages,
                        scale.cut, scale.passages / scale.cut, mib(QFileInfo(cache).size()));
        }
        malloc_trim(0);
        const auto heapInUse = [] {
            const struct mallinfo2 heap = mallinfo2();
            return qint64(heap.uordblks + heap.hblkhd);
        };
        const qint64 before = PeakMemory::resident();
        const qint64 heapBefore = heapInUse();
        PeakMemory::reset();
        SearchIndex index(cache);
        timer.restart();
        scale.passages = index.prepare(sources, false, {}, {}).passageCount;
        scale.load = double(timer.elapsed()) / 1000.0;
        scale.file = mib(QFileInfo(cache).size());
        const qint64 peak = PeakMemory::sinceReset() - before;
        malloc_trim(0);
        const qint64 memory = PeakMemory::resident() - before;
        scale.memory = mib(memory);
        std::printf("  %s: loaded in %.2f s (%d cut again), %.0f MiB resident above the process before it%s (heap in "
                    "use %.0f MiB of it, peak during the load %.0f MiB); index file %.1f MiB\n",
                    kept ? "kept index" : "relaunch", scale.load, index.lastCutCount(), scale.memory,
                    kept ? " (no index made before it)" : " (after the cut in this process: its words already numbered)",
                    mib(heapInUse() - heapBefore), mib(peak), scale.file);
        reportIndexMemory(index);
        {
            // Where the file's bytes go: the passages' records (their ids, texts and the windows' word hashes),
            // the postings' lists, and the rest (the columns, the sources, the postings' words).
            uint64_t records = 0, ids = 0, texts = 0, hashes = 0, lists = 0;
            std::set<const PostingRun*> runs;
            for (const PassageBlockRef& block : index.published()) {
                if (!block->cold())
                    continue;
                records += block->recordStart.back() - block->recordStart.front();
                for (size_t i = 0; i < block->size(); ++i) {
                    if (block->flags[i] & PassageBlock::timedTranscript)
                        hashes += block->contentWordCount(i) * PassageRecords::windowHashBytes;
                }
                for (const SearchPassage& passage : block->materialize()) {
                    ids += uint64_t(passage.id.toUtf8().size()) + 4;
                    texts += uint64_t(passage.text.toUtf8().size()) + 4;
                }
                if (block->run && runs.insert(block->run.get()).second) {
                    for (const PostingRun::Word& word : block->run->words)
                        lists += word.bytes;
                }
            }
            const auto whole = uint64_t(QFileInfo(cache).size());
            std::printf("  index file: records %.1f MiB (ids in full %.1f, texts %.1f, window word hashes %.1f), posting lists "
                        "%.1f MiB, the rest %.1f MiB\n",
                        mib(qint64(records)), mib(qint64(ids)), mib(qint64(texts)), mib(qint64(hashes)),
                        mib(qint64(lists)), mib(qint64(whole - std::min(whole, records + lists))));
        }
        if (!profiled.isEmpty()) {
            // Only the named queries, each `rounds` times as the panel asks it, for a profiler to watch.
            const SearchIndex::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
            SearchShowing panel;
            panel.everything = false;
            for (const QString& query : profiled) {
                size_t results = 0;
                // Beside the wall clock, this thread's processor time (a small query runs on this thread alone),
                // which a loaded machine disturbs less.
                std::vector<double> cpu;
                std::vector<double> toRows;
                const Latency real = measure([&](int) {
                    timespec start{}, stop_{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
                    if (profileCounts) {
                        QElapsedTimer timer;
                        timer.start();
                        SearchResults found = index.searchRows(query, SearchKind::all, false, stop, panel);
                        toRows.push_back(double(timer.nsecsElapsed()) / 1e6);
                        if (!found.counted)
                            found = index.search(query, SearchKind::all, false, stop, panel);
                        results = found.results;
                    } else {
                        results = profileRows ? index.searchRows(query, SearchKind::all, false, stop, panel).hits.size()
                                              : index.search(query, SearchKind::all, false, stop, panel).results;
                    }
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &stop_);
                    cpu.push_back(double(stop_.tv_sec - start.tv_sec) * 1e3 + double(stop_.tv_nsec - start.tv_nsec) / 1e6);
                }, rounds);
                std::sort(cpu.begin(), cpu.end());
                std::printf("    \"%s\": p50 %.2f ms p95 %.2f ms (this thread's processor time p50 %.2f ms), %zu results\n",
                            qPrintable(query), real.p50, real.p95, cpu[cpu.size() / 2], results);
                if (profileCounts) {
                    const Latency rowsFirst = percentiles(toRows);
                    std::printf("      to the rows p50 %.2f ms p95 %.2f ms; to the counts as above\n", rowsFirst.p50,
                                rowsFirst.p95);
                }
            }
            continue;
        }
        const QString ftsPath = dir.filePath(QStringLiteral("fts5%1%2.sqlite").arg(corpus).arg(meetings));
        // The database stays in the folder for a run with --reuse (a temporary folder goes at the end).
        good = reportBesideFts5(index, ftsPath, queries, rounds, memory, &scale.rows, oursOnly, reuse, everyRounds,
                                &scale.ftsBuild)
               && good;
        scale.fts = mib(QFileInfo(ftsPath).size());
        scales.push_back(std::move(scale));
    }
    std::printf("\nsummary (p50 / p95 ms; whole = every hit ranked, as the panel asked before, candidates = its candidate "
                "step; rows = the panel's rows first, counts = the counts after them):\n");
    for (const Scale& s : scales) {
        std::printf("  %d meetings, %d passages: %s, load %.2f s, index file %.0f MiB (FTS5 %.0f MiB), "
                    "memory above idle %.0f MiB\n",
                    s.meetings, s.passages,
                    s.cut < 0 ? "kept (not cut)" : qPrintable(QStringLiteral("cut %1 s").arg(s.cut, 0, 'f', 0)), s.load,
                    s.file, s.fts, s.memory);
        // Every query at or under FTS5's p50 and p95: the whole search (every hit ranked and counted, as FTS5
        // ranks them all) and the rows the panel shows first. Without FTS5 timed (--ours-only) nothing is judged.
        const bool judged = s.fts > 0 && !s.rows.empty() && s.rows.front().theirs > 0;
        QStringList over;
        for (const Row& r : s.rows) {
            QStringList missed;
            if (judged) {
                const std::pair<const char*, bool> checks[] = {
                    {"whole p50", r.ours > r.theirs}, {"whole p95", r.ours95 > r.theirs95},
                    {"rows p50", r.rows > r.theirs}, {"rows p95", r.rows95 > r.theirs95}};
                for (const auto& [name, missing] : checks) {
                    if (missing)
                        missed << QString::fromLatin1(name);
                }
                if (!missed.isEmpty())
                    over << QLatin1Char('"') + r.query + QStringLiteral("\" (") + missed.join(QStringLiteral(", "))
                                + QLatin1Char(')');
            }
            std::printf("    %-5s %-42s whole %7.2f / %7.2f (candidates %6.2f) %7zu results · rows %7.2f / %7.2f · counts "
                        "%7.2f / %7.2f | FTS5 %7.2f / %7.2f %7zu hits%s\n",
                        r.nothing ? "none" : r.rare ? "rare" : (r.twoWords ? "broad2" : "broad"), qPrintable(QLatin1Char('"') + r.query + QLatin1Char('"')),
                        r.ours, r.ours95, r.candidates, r.ourHits, r.rows, r.rows95, r.counts, r.counts95, r.theirs,
                        r.theirs95, r.theirHits,
                        !judged ? "" : missed.isEmpty() ? " · within FTS5's" : " · OVER FTS5's");
        }
        if (judged) {
            const bool smaller = s.file <= s.fts;
            // The cut (when this run cut) and the relaunch's load beside FTS5's build (when this run built it).
            const bool timedBoth = s.ftsBuild > 0;
            const bool quicker = !timedBoth || (std::max(s.cut, s.load) <= s.ftsBuild);
            std::printf("    goals beside FTS5: index file no larger (%.0f / %.0f MiB) %s; %s; every query at or under its "
                        "p50 and p95 %s%s\n",
                        s.file, s.fts, smaller ? "met" : "MISSED",
                        timedBoth ? qPrintable(QStringLiteral("cut %1 s and load %2 s no slower than its build %3 s %4")
                                                   .arg(s.cut < 0 ? QStringLiteral("-") : QString::number(s.cut, 'f', 1))
                                                   .arg(s.load, 0, 'f', 2)
                                                   .arg(s.ftsBuild, 0, 'f', 1)
                                                   .arg(quicker ? QStringLiteral("met") : QStringLiteral("MISSED")))
                                  : "its build not timed in this run (kept)",
                        over.isEmpty() ? "met" : "MISSED: ", qPrintable(over.join(QStringLiteral("; "))));
            good = good && smaller && quicker && over.isEmpty();
        }
    }
    return good;
}

// The embedding pass over a few meetings of the generated library (an hour of talk, notes and a summary each),
// on the full-size model, in three ways on the same passages, source by source in turn: passage by passage (one
// model call for every passage cut, as the index embedded them before); the index's own pass (the shorter
// windows that repeat a longer one's lines share its vector; one window a call); and that pass with several
// windows side by side in each call. Prints passages given a vector per second, windows sent to the model per
// second and the hours a library of 1,000 such meetings takes, by the clock and by the processor time used;
// fails when the index's own pass needs more than 8 hours. The passage-by-passage way embeds every `stride`-th passage
// only (its hours are scaled from its rate).
bool embeddingPass(const QDir& dir, const QString& modelFolder, int meetings, int stride, bool varied,
                   std::pair<int, int> batch)
{
    const std::vector<SearchSource> sources = library(dir.filePath(QStringLiteral("embed-media")), meetings, varied);
    cpu_set_t given;
    sched_getaffinity(0, sizeof given, &given);
    std::printf("embedding pass: %d meetings, %d cores (%d compute threads), full-size model, every %d. passage "
                "for the passage-by-passage way\n",
                meetings, CPU_COUNT(&given), std::clamp(QThread::idealThreadCount(), 1, 8), stride);
    SearchIndex cutter(dir.filePath(QStringLiteral("embed-index/index-v1.plist")), modelFolder);
    SearchEmbedder::setBatchingForTesting(std::make_pair(1, SearchEmbedder::batchTokens));
    SearchEmbedder single(modelFolder);
    single.load({});
    SearchEmbedder::setBatchingForTesting(batch);
    SearchEmbedder batched(modelFolder);
    batched.load({});
    struct Way {
        const char* name;
        double seconds = 0;
        double cpu = 0;      // the process's processor seconds (what a machine of free cores would take)
        size_t passages = 0; // given a vector
        size_t windows = 0;  // sent to the model
        size_t ids = 0;
    };
    Way old{"passage by passage"};
    Way alone{"windows, one a call"};
    Way together{"windows, several a call"};
    size_t passagesPerLibrary = 0;
    QElapsedTimer timer;
    for (int m = 0; m < meetings; ++m) {
        for (size_t k = 0; k < 4; ++k) {
            const SearchSource& source = sources[size_t(m) * 4 + k];
            std::vector<SearchPassage> passages = cutter.extract(source, true, {});
            passagesPerLibrary += passages.size();
            size_t own = 0;
            const std::vector<uint32_t> takes = SearchIndex::vectorSharing(passages);
            for (size_t i = 0; i < takes.size(); ++i)
                own += takes[i] == i ? 1 : 0;

            timer.restart();
            double cpu = processCpuSeconds();
            for (size_t i = 0; i < passages.size(); i += size_t(stride)) {
                const QString text = SearchIndex::embeddingText(passages[i]);
                old.ids += single.ids(text, false, {}).size();
                (void)single.text(text, false, {});
                ++old.passages;
                ++old.windows;
            }
            old.seconds += double(timer.nsecsElapsed()) / 1e9;
            old.cpu += processCpuSeconds() - cpu;

            for (auto* way : {&alone, &together}) {
                std::vector<SearchPassage> copy = passages;
                timer.restart();
                cpu = processCpuSeconds();
                SearchIndex::embed(copy, way == &alone ? single : batched, {});
                way->seconds += double(timer.nsecsElapsed()) / 1e9;
                way->cpu += processCpuSeconds() - cpu;
                way->passages += copy.size();
                way->windows += own;
                if (way == &together) {
                    for (size_t i = 0; i < takes.size(); ++i)
                        way->ids += takes[i] == i ? batched.ids(SearchIndex::embeddingText(passages[i]), false, {}).size() : 0;
                }
            }
        }
        std::printf("  meeting %d: %zu passages so far\n", m + 1, passagesPerLibrary);
    }
    const double perMeeting = double(passagesPerLibrary) / meetings;
    const int cores = CPU_COUNT(&given);
    std::printf("  (hours by the clock; in brackets, by the processor time the pass used over %d cores: what %d free "
                "cores take on a machine that others load)\n",
                cores, cores);
    double hoursOld = 0;
    double hoursOwn = 0;
    for (const Way* way : {&old, &alone, &together}) {
        const double passagesPerSecond = double(way->passages) / way->seconds;
        const double hours = 1000 * perMeeting / passagesPerSecond / 3600;
        if (way == &alone)
            hoursOwn = hours;
        const double cpuHours = 1000 * perMeeting * (way->cpu / cores) / double(way->passages) / 3600;
        if (way == &old)
            hoursOld = hours;
        std::printf("  %-24s %6.2f passages/s  %6.2f windows/s (%3.0f ids each)  1,000 meetings (%.0f passages each): "
                    "%5.1f h (%4.1f h)%s\n",
                    way->name, passagesPerSecond, double(way->windows) / way->seconds,
                    double(way == &old ? way->ids : together.ids) / double(way == &old ? way->windows : together.windows),
                    perMeeting, hours, cpuHours,
                    way == &old ? "" : qPrintable(QStringLiteral("  %1x passage by passage").arg(hoursOld / hours, 0, 'f', 2)));
    }
    std::printf("  goal: 1,000 meetings within 8 h by the index's own pass: %s\n", hoursOwn <= 8 ? "met" : "NOT met");
    return hoursOwn <= 8;
}

int option(const QStringList& args, const char* name, int fallback)
{
    const int at = int(args.indexOf(QString::fromLatin1(name)));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int meetings = option(args, "--meetings", 1000);
    const int threads = option(args, "--threads", 2);
    const int toEmbed = option(args, "--embed", 50);
    QString modelFolder;
    if (const int at = int(args.indexOf(QStringLiteral("--model"))); at >= 0 && at + 1 < args.size())
        modelFolder = args[at + 1];
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    LatencySettings settings;
    settings.meetings = meetings;
    settings.rounds = option(args, "--rounds", settings.rounds);
    settings.nearPercent = option(args, "--near", settings.nearPercent);
    if (const int at = int(args.indexOf(QStringLiteral("--corpus"))); at >= 0 && at + 1 < args.size())
        settings.varied = args[at + 1] == QLatin1String("varied");
    if (const int at = int(args.indexOf(QStringLiteral("--scales"))); at >= 0 && at + 1 < args.size()) {
        settings.scales.clear();
        for (const QString& scale : args[at + 1].split(QLatin1Char(',')))
            settings.scales.push_back(std::max(1, scale.toInt()));
    }
    if (const int at = int(args.indexOf(QStringLiteral("--libraries"))); at >= 0 && at + 1 < args.size()) {
        QStringList profiled; // --profile "query" (may be given several times)
        for (qsizetype k = 0; k + 1 < args.size(); ++k) {
            if (args[k] == QLatin1String("--profile"))
                profiled << args[k + 1];
        }
        std::vector<int> libraries;
        for (const QString& count : args[at + 1].split(QLatin1Char(',')))
            libraries.push_back(std::max(1, count.toInt()));
        QTemporaryDir temporary;
        QDir dir(temporary.path());
        if (const int keep = int(args.indexOf(QStringLiteral("--keep"))); keep >= 0 && keep + 1 < args.size()) {
            QDir().mkpath(args[keep + 1]);
            dir = QDir(args[keep + 1]);
        }
        return keywordScales(dir, libraries, settings.varied, settings.rounds, args.contains(QStringLiteral("--reuse")),
                             args.contains(QStringLiteral("--ours-only")), option(args, "--cut-rounds", 0), profiled,
                             args.contains(QStringLiteral("--profile-rows")), option(args, "--every-rounds", -1),
                             args.contains(QStringLiteral("--profile-counts")),
                             args.contains(QStringLiteral("--touch-transcripts")))
                   ? 0
                   : 1;
    }
    if (const int at = int(args.indexOf(QStringLiteral("--embed-pass"))); at >= 0 && at + 1 < args.size()) {
        QTemporaryDir temporary;
        QTemporaryDir modelDir;
        if (modelFolder.isEmpty())
            modelFolder = modelDir.path();
        // A --model folder without a model gets one, for the next run.
        if (!QFileInfo::exists(modelFolder + QLatin1Char('/') + SearchModelStore::modelFile)) {
            QDir().mkpath(modelFolder);
            EmbeddingTestModel::Shape shape = EmbeddingTestModel::fullSize();
            const QByteArray type = args.contains(QStringLiteral("--q4")) ? QByteArray("q4_k_m") : QByteArray("q8_0");
            shape.type = type.constData();
            if (!EmbeddingTestModel::write(modelFolder, shape)) {
                std::printf("  embedding: the model could not be generated\n");
                return 1;
            }
        }
        SearchModelStore::Overrides overrides;
        for (const QString& name : {SearchModelStore::modelFile, SearchModelStore::tokenizerFile})
            overrides.assets.push_back({name, QFileInfo(modelFolder + QLatin1Char('/') + name).size(), std::nullopt});
        SearchModelStore::setOverridesForTesting(overrides);
        return embeddingPass(QDir(temporary.path()), modelFolder, std::max(1, args[at + 1].toInt()),
                             std::max(1, option(args, "--stride", 4)), settings.varied,
                             {option(args, "--sequences", 4), option(args, "--batch-ids", 2048)})
                   ? 0
                   : 1;
    }
    const bool latencyOnly = args.contains(QStringLiteral("--latency-only"));
    const bool keywordsOnly = args.contains(QStringLiteral("--keywords-only"));
    const QuerySet queries = querySet(settings.varied);
    const QString corpus = settings.varied ? QStringLiteral("-varied") : QString();

    QTemporaryDir temporary;
    QDir dir(temporary.path());
    if (const int at = int(args.indexOf(QStringLiteral("--keep"))); at >= 0 && at + 1 < args.size()) {
        QDir().mkpath(args[at + 1]);
        dir = QDir(args[at + 1]);
    }
    std::printf("search bench: %d meetings, %d threads, %s corpus\n", meetings, threads,
                settings.varied ? "varied" : "plain");
    QElapsedTimer timer;
    timer.start();
    const std::vector<SearchSource> sources = library(dir.filePath(QStringLiteral("media") + corpus), meetings,
                                                       settings.varied);
    std::printf("  library written: %zu sources in %.1f s\n", sources.size(), double(timer.elapsed()) / 1000.0);

    const QString cache = dir.filePath(QStringLiteral("Search") + corpus + QStringLiteral("/index-v1.plist"));
    const qint64 before = PeakMemory::resident();
    auto index = std::make_unique<SearchIndex>(cache);
    timer.restart();
    const SearchIndexState state = index->prepare(sources, false, {}, {});
    const double cutSeconds = double(timer.elapsed()) / 1000.0;
    std::printf("  keyword index: %d passages in %.1f s (%.0f passages/s), index memory %.0f MiB\n",
                state.passageCount, cutSeconds, state.passageCount / cutSeconds, mib(PeakMemory::resident() - before));
    std::printf("  index file: %.1f MiB\n", mib(QFileInfo(cache).size()));

    const qint64 firstIndexMemory = PeakMemory::resident() - before;
    if (latencyOnly) {
        const bool good = reportBesideFts5(*index, dir.filePath(QStringLiteral("fts5") + corpus + QStringLiteral(".sqlite")),
                                           queries, settings.rounds, firstIndexMemory);
        if (!keywordsOnly)
            reportLatency(index->published(), settings);
        return good ? 0 : 1;
    }

    index.reset();
    malloc_trim(0); // what the first index left in the heap goes back, so the load is measured alone
    {
        // The file read alone: what a search waits for after a launch. The peak shows whether the file's content
        // and the index were ever held at once.
        const qint64 base = PeakMemory::resident();
        PeakMemory::reset();
        timer.restart();
        auto stored = SearchIndex::read(cache);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("  index file read: %zu sources in %.2f s; memory after %.0f MiB, peak while reading %.0f MiB\n",
                    stored ? stored->size() : 0, seconds, mib(PeakMemory::resident() - base), mib(PeakMemory::sinceReset() - base));
    }
    malloc_trim(0);
    const qint64 beforeLoad = PeakMemory::resident();
    PeakMemory::reset();
    index = std::make_unique<SearchIndex>(cache);
    timer.restart();
    index->prepare(sources, false, {}, {});
    const qint64 loadedMemory = PeakMemory::resident() - beforeLoad;
    std::printf("  relaunch (load, %zu fingerprints, nothing cut: %d): %.2f s, memory %.0f MiB, peak %.0f "
                "MiB\n",
                sources.size(), index->lastCutCount(), double(timer.elapsed()) / 1000.0,
                mib(loadedMemory), mib(PeakMemory::sinceReset() - beforeLoad));
    {
        const qint64 base = PeakMemory::resident();
        PeakMemory::reset();
        timer.restart();
        index->persist();
        std::printf("  index file write: %.2f s, peak above the loaded index %.1f MiB\n",
                    double(timer.nsecsElapsed()) / 1e9, mib(PeakMemory::sinceReset() - base));
    }
    reportIndexMemory(*index);
    if (const int withVectors = option(args, "--vector-sources", 0); withVectors > 0) {
        // An index file as meaning search keeps it: every passage of the first sources with a 768-value vector.
        // The index is let go first, so the peak of the read shows whether the file and its index ever met.
        std::mt19937 random(5);
        std::map<QString, SearchIndex::IndexedSearchSource> embedded;
        size_t passages = 0;
        for (const auto& [id, entry] : index->indexed()) {
            if (int(embedded.size()) >= withVectors)
                break;
            std::vector<SearchPassage> copy = entry.passages->materialize();
            for (SearchPassage& passage : copy)
                passage.vector = randomUnit(random);
            passages += copy.size();
            embedded[id] = {entry.fingerprint, PassageBlock::make(std::move(copy)), entry.warning};
        }
        const QString vectorFile = dir.filePath(QStringLiteral("Search/vectors-index.plist"));
        timer.restart();
        SearchIndex::write(vectorFile, embedded);
        const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
        embedded.clear();
        index.reset();
        malloc_trim(0);
        const qint64 base = PeakMemory::resident();
        PeakMemory::reset();
        timer.restart();
        auto stored = SearchIndex::read(vectorFile);
        std::printf("  with vectors: %zu sources, %zu passages, file %.0f MiB written in %.2f s, read in %.2f s; memory "
                    "after %.0f MiB, peak while reading %.0f MiB\n",
                    stored ? stored->size() : 0, passages, mib(QFileInfo(vectorFile).size()), writeSeconds,
                    double(timer.nsecsElapsed()) / 1e9, mib(PeakMemory::resident() - base), mib(PeakMemory::sinceReset() - base));
        stored.reset();
        QFile::remove(vectorFile);
        return 0;
    }
    if (args.contains(QStringLiteral("--load-only")))
        return 0;

    const bool keywordGoals = reportBesideFts5(*index, dir.filePath(QStringLiteral("fts5") + corpus + QStringLiteral(".sqlite")),
                                               queries, settings.rounds, loadedMemory);
    if (keywordsOnly)
        return keywordGoals ? 0 : 1;
    reportLatency(index->published(), settings);
    std::printf("  peak memory %.0f MiB\n", mib(peakBytes()));

    if (toEmbed <= 0)
        return 0;
    QTemporaryDir modelDir;
    if (modelFolder.isEmpty()) {
        modelFolder = modelDir.path();
        timer.restart();
        if (!EmbeddingTestModel::write(modelFolder, EmbeddingTestModel::fullSize())) {
            std::printf("  embedding: the model could not be generated\n");
            return 1;
        }
        std::printf("  generated full-size model in %.0f s\n", double(timer.elapsed()) / 1000.0);
    }
    SearchModelStore::Overrides overrides;
    for (const QString& name : {SearchModelStore::modelFile, SearchModelStore::tokenizerFile})
        overrides.assets.push_back({name, QFileInfo(modelFolder + QLatin1Char('/') + name).size(), std::nullopt});
    SearchModelStore::setOverridesForTesting(overrides);

    std::vector<QString> texts;
    for (const PassageBlockRef& block : index->published()) {
        for (const SearchPassage& passage : block->materialize()) {
            if (int(texts.size()) < toEmbed)
                texts.push_back(SearchIndex::embeddingText(passage));
        }
    }
    SearchEmbedder embedder(modelFolder);
    embedder.load({});

    // llama.cpp alone: its embedding loop over the same prefixed texts. The two run turn about, passage by
    // passage, so both see the same machine.
    LlamaModel::initialiseRuntime();
    llama_model_params modelParams = llama_model_default_params();
    llama_model* model = llama_model_load_from_file((modelFolder + QLatin1Char('/') + SearchModelStore::modelFile).toLocal8Bit().constData(),
                                                    modelParams);
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 1024;
    contextParams.n_batch = 1024;
    contextParams.n_ubatch = 1024;
    contextParams.embeddings = true;
    contextParams.n_threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    contextParams.n_threads_batch = contextParams.n_threads;
    llama_context* context = llama_init_from_model(model, contextParams);
    const llama_vocab* vocab = llama_model_get_vocab(model);
    size_t ids = 0;
    double ours = 0;
    double theirs = 0;
    for (const QString& text : texts) {
        timer.restart();
        ids += embedder.ids(text, false, {}).size();
        embedder.text(text, false, {});
        ours += double(timer.nsecsElapsed()) / 1e9;

        timer.restart();
        const QByteArray utf8 = (SearchEmbedder::documentPrefix + text).toUtf8();
        std::vector<llama_token> tokens(size_t(utf8.size()) + 8);
        int n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data(), int32_t(tokens.size()), true, false);
        tokens.resize(size_t(std::min(std::max(n, 0), 511)));
        tokens.push_back(llama_vocab_eos(vocab));
        llama_memory_clear(llama_get_memory(context), true);
        llama_decode(context, llama_batch_get_one(tokens.data(), int32_t(tokens.size())));
        (void)llama_get_embeddings_seq(context, 0);
        theirs += double(timer.nsecsElapsed()) / 1e9;
    }
    llama_free(context);
    llama_model_free(model);
    embedder.unload();
    std::printf("  embedding %zu passages (%.0f ids each): ours %.1f passages/s, llama.cpp's loop %.1f passages/s "
                "(ratio %.2f)\n",
                texts.size(), double(ids) / double(texts.size()), double(texts.size()) / ours,
                double(texts.size()) / theirs, ours / theirs);
    std::printf("  peak memory %.0f MiB\n", mib(peakBytes()));
    return 0;
}
