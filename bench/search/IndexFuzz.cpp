// A long mutation run of the index file reader: index files this build writes (a small library and a larger one of
// every kind, with times and pages), damaged by byte flips, length claims (a string's, an array's or a map's length
// replaced by one up to 2^64), cuts and repeats, read back; every file that still decodes is taken as the index's
// own and searched (its passages are read from the damaged file), and every file that does not read is handed to a
// refresh that must replace it with one that does. Run by hand:
//   cmake --build build --target bench_index_fuzz && build/bin/bench_index_fuzz [seconds=600] [seed]
// The files are fed by a child process; a fault ends the child, is counted, its file kept beside the run
// ("crash-<n>.plist", printed), and a new child goes on with the next file. It prints the files fed, how many still
// decoded and were searched, the hits read, the damaged ones refreshed, the faults and the peak resident size, and
// ends with status 0 when nothing crashed, the peak stayed under 200 MB and every damaged file was replaced; status 1
// otherwise.
#include "base/Log.h"
#include "search/SearchIndex.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 memoryGoal = 200ll << 20;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The small library: twelve meetings' notes.
std::vector<SearchSource> library()
{
    std::vector<SearchSource> sources;
    for (int m = 0; m < 12; ++m) {
        const QString key = QStringLiteral("meeting-%1").arg(m);
        sources.push_back(SearchSource(key + QStringLiteral(":notes"), key, QStringLiteral("Sync %1 – Überblick").arg(m),
                                       QDateTime::fromMSecsSinceEpoch(1700000000000 + m * 86400000LL, Qt::UTC),
                                       QStringLiteral("Ada Lovelace, Zoë Ångström"), SearchKind::note,
                                       QStringLiteral("Notes"),
                                       QStringLiteral("The retainer pricing for the spring campaign, ticket AB-%1. ").arg(m)
                                           .repeated(6),
                                       std::nullopt, std::nullopt, QStringLiteral("notes")));
    }
    return sources;
}

// The larger one: transcripts with times, documents with pages, titles in several scripts.
std::vector<SearchSource> largerLibrary()
{
    std::vector<SearchSource> sources;
    const QStringList words{QStringLiteral("budget"), QStringLiteral("Überblick"), QStringLiteral("数据"),
                            QStringLiteral("café"), QStringLiteral("AB-7"), QStringLiteral("renewal"),
                            QStringLiteral("שלום"), QStringLiteral("forecast")};
    for (int m = 0; m < 40; ++m) {
        const QString key = QStringLiteral("large-%1").arg(m);
        QString text;
        for (int w = 0; w < 300; ++w)
            text += words[(m * 7 + w * 3) % words.size()] + (w % 11 == 10 ? QStringLiteral(". ") : QStringLiteral(" "));
        const SearchKind kind = m % 3 == 0 ? SearchKind::transcript : m % 3 == 1 ? SearchKind::document : SearchKind::note;
        sources.push_back(SearchSource(key + QStringLiteral(":part"), key, QStringLiteral("Review %1 — %2").arg(m).arg(words[m % words.size()]),
                                       QDateTime::fromMSecsSinceEpoch(1710000000000 + m * 3600000LL, Qt::UTC),
                                       QStringLiteral("Casey Morgan"), kind, QStringLiteral("Part %1").arg(m), text,
                                       std::nullopt, std::nullopt, QStringLiteral("part")));
    }
    return sources;
}

// What the child reports through memory shared with the parent: the counts so far, the file it works on, its peak.
struct Counts {
    unsigned long long fed = 0, decoded = 0, searched = 0, hits = 0, refreshed = 0, notReplaced = 0;
    unsigned long long current = 0; // the file being worked on (its number)
    qint64 peak = 0;
};

class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) {}

    QByteArray damage(QByteArray bytes)
    {
        const int steps = 1 + int(below(3));
        for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
            switch (below(8)) {
            case 0: case 1: case 2: // flips
                for (int n = 1 + int(below(8)); n > 0; --n)
                    bytes[qsizetype(below(bytes.size()))] ^= char(1 + below(255));
                break;
            case 3: case 4: case 5: // a length claim in place of one header byte
                bytes.replace(qsizetype(below(bytes.size())), 1, claim(bytes.size()));
                break;
            case 6: // cut
                bytes.truncate(qsizetype(below(bytes.size())));
                break;
            default: { // a stretch repeated
                const qsizetype from = qsizetype(below(bytes.size()));
                const qsizetype length = qsizetype(below(std::min<quint64>(bytes.size() - from, 512) + 1));
                bytes.insert(qsizetype(below(bytes.size())), bytes.mid(from, length));
            }
            }
        }
        return bytes;
    }

private:
    quint64 below(quint64 n) { return n == 0 ? 0 : m_random() % n; }

    // A string, array or map header with a large length: the sizes a damaged file's bits can name.
    QByteArray claim(qsizetype fileSize)
    {
        static constexpr char majors[] = {0x40, 0x60, char(0x80), char(0xa0)};
        const char major = majors[below(4)];
        const quint64 lengths[] = {1ull << 30, 1ull << 32, 1ull << 62, ~0ull, m_random(), quint64(fileSize) + below(64),
                                   quint64(fileSize / 2) + below(fileSize + 1), 0xffffffffull};
        const quint64 length = lengths[below(std::size(lengths))];
        QByteArray header;
        if (length <= 0xffffffffull && below(2)) {
            header += char(major | 26);
            for (int shift = 24; shift >= 0; shift -= 8)
                header += char((length >> shift) & 0xff);
        } else {
            header += char(major | 27);
            for (int shift = 56; shift >= 0; shift -= 8)
                header += char((length >> shift) & 0xff);
        }
        return header;
    }

    std::mt19937_64 m_random;
};

// The bytes of one index file written by this build for `sources`, made in `folder`.
QByteArray writtenIndex(const QString& folder, const std::vector<SearchSource>& sources)
{
    const QString path = QDir(folder).filePath(QStringLiteral("seed/index-v1.plist"));
    {
        SearchIndex index(path);
        index.prepare(sources, false, {}, {});
    }
    return readAll(path);
}

// Feeds files from number `counts.current` on until the time is up; a fault ends this process and the parent starts
// another from the next file.
void feed(Counts& counts, unsigned seed, const QDeadlineTimer& deadline, const QString& folder)
{
    // The seeds: index files this build writes, of two libraries. Made in each feeding process (nothing that starts
    // threads runs in the parent before it forks).
    const std::vector<std::vector<SearchSource>> libraries{library(), largerLibrary()};
    std::vector<QByteArray> seeds;
    for (const std::vector<SearchSource>& sources : libraries) {
        seeds.push_back(writtenIndex(folder, sources));
        QDir(QDir(folder).filePath(QStringLiteral("seed"))).removeRecursively();
        const QString check = QDir(folder).filePath(QStringLiteral("check.plist"));
        const auto read = seeds.back().isEmpty() || !writeAll(check, seeds.back()) ? std::nullopt : SearchIndex::read(check);
        if (!read || read->size() != sources.size()) {
            std::fprintf(stderr, "a seed file this build wrote does not read\n");
            std::_Exit(2);
        }
        if (counts.fed == 0 && counts.current == 0)
            std::printf("seed: %lld bytes, %zu sources\n", static_cast<long long>(seeds.back().size()), sources.size());
    }
    std::fflush(stdout);
    const QString damagedPath = QDir(folder).filePath(QStringLiteral("damaged.plist"));
    const QString cache = QDir(folder).filePath(QStringLiteral("Search/index-v1.plist"));
    const QStringList queries{QStringLiteral("budget"), QStringLiteral("retainer pricing"), QStringLiteral("AB-7"),
                              QStringLiteral("Überblick"), QStringLiteral("数据"), QStringLiteral("spring campaign")};
    const SearchIndex::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    while (!deadline.hasExpired()) {
        const unsigned long long n = counts.current;
        // Each file from its own number, so a fault's file is made again from the seed and its number alone.
        Mutator mutator(seed * 1000003u + unsigned(n));
        const std::size_t which = std::size_t(n % seeds.size());
        const QByteArray bytes = mutator.damage(seeds[which]);
        const std::vector<SearchSource>& sources = libraries[which];
        if (!writeAll(damagedPath, bytes))
            std::_Exit(3);
        QFile::remove(cache);
        QDir().mkpath(QFileInfo(cache).absolutePath());
        if (!writeAll(cache, bytes))
            std::_Exit(3);
        if (SearchIndex::read(damagedPath)) {
            ++counts.decoded;
            // The damaged file as the index's own: the sources it still matches keep its passages, which every
            // query reads from the file.
            SearchIndex index(cache);
            try {
                index.prepare(sources, false, {}, stop);
                for (const QString& query : queries)
                    for (const SearchHit& hit : index.search(query, SearchKind::all, false, stop)) {
                        const SearchPassage& passage = hit.passage();
                        counts.hits += passage.text.isEmpty() ? 0 : 1;
                    }
                ++counts.searched;
            } catch (const std::exception&) {
                // A refresh or a search may refuse the file with an error; only a fault or a file left bad counts.
            }
        } else {
            {
                SearchIndex index(cache);
                try {
                    index.prepare(sources, false, {}, stop);
                } catch (const std::exception&) {
                }
            }
            ++counts.refreshed;
            const auto replaced = SearchIndex::read(cache);
            if (!replaced || replaced->size() != sources.size())
                ++counts.notReplaced;
        }
        ++counts.fed;
        counts.peak = std::max(counts.peak, PeakMemory::sinceReset());
        counts.current = n + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each refresh of a damaged file logs that it rebuilds it; the run's own lines are what it prints.
    Log::muted = true;
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20261216u;
    QTemporaryDir dir;
    const QString crashes = QDir::currentPath();

    auto* counts = static_cast<Counts*>(mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (counts == MAP_FAILED)
        return 1;
    new (counts) Counts;
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    QElapsedTimer timer;
    timer.start();
    unsigned long long faults = 0;
    const auto report = [&](const char* when) {
        std::printf("%s %.0f s: %llu files, %llu still decoded and %llu of them searched (%llu hits read), %llu damaged "
                    "ones refreshed, %llu not replaced, %llu fault(s), peak resident %.1f MB\n",
                    when, timer.elapsed() / 1000.0, counts->fed, counts->decoded, counts->searched, counts->hits,
                    counts->refreshed, counts->notReplaced, faults, counts->peak / 1048576.0);
        std::fflush(stdout);
    };
    while (!deadline.hasExpired()) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
            return 1;
        if (child == 0) {
            // Each child's peak is its own.
            PeakMemory::reset();
            feed(*counts, seed, deadline, dir.path());
            std::fflush(stdout);
            std::_Exit(0);
        }
        // The parent reports every 30 s while the child feeds.
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child)
                break;
            usleep(200000);
            static qint64 nextReport = 30000;
            if (timer.elapsed() >= nextReport) {
                report("at");
                nextReport += 30000;
            }
        }
        if (WIFSIGNALED(status)) {
            ++faults;
            const QString kept = QDir(crashes).filePath(QStringLiteral("crash-%1.plist").arg(faults));
            QFile::remove(kept);
            QFile::copy(dir.filePath(QStringLiteral("damaged.plist")), kept);
            std::printf("fault (signal %d) on file %llu (seed %u); the file is kept as %s\n", WTERMSIG(status),
                        counts->current, seed, qPrintable(kept));
            ++counts->current; // go on with the next file
        } else if (WEXITSTATUS(status) != 0) {
            std::printf("the feeding process ended with status %d\n", WEXITSTATUS(status));
            return 1;
        }
    }
    report("done:");
    const bool held = faults == 0 && counts->notReplaced == 0 && counts->peak < memoryGoal;
    std::printf("%s (seed %u): goal no fault, peak resident under 200 MB, every damaged file replaced\n",
                held ? "within the goals" : "OUTSIDE the goals", seed);
    return held ? 0 : 1;
}
