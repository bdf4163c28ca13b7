// A long mutation run of the index file reader: the stored fixture and a generated index, damaged by byte flips,
// length claims (a string's, an array's or a map's length replaced by one up to 2^64), cuts and repeats, read back,
// and every file that does not read handed to a refresh that must replace it with one that does. Run by hand:
//   cmake --build build --target bench_index_fuzz && build/bin/bench_index_fuzz [seconds=600] [seed]
// It prints what it fed and the peak resident size, and ends with status 0 when nothing crashed, the peak stayed
// under 200 MB and every damaged file was replaced; status 1 otherwise. A fault ends it with the signal.
#include "base/Log.h"
#include "search/SearchIndex.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <random>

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
    const QString cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.plist"));
    const std::vector<SearchSource> sources = library();

    // The seeds: the stored fixture (vectors, every record field) and an index this build writes.
    std::vector<QByteArray> seeds{readAll(QStringLiteral(MIVO_SOURCE_DIR_FOR_TESTS "/tests/search/fixtures/index-v1.plist"))};
    {
        SearchIndex index(cache);
        index.prepare(sources, false, {}, {});
    }
    seeds.push_back(readAll(cache));
    for (const QByteArray& seed : seeds) {
        if (seed.isEmpty() || !writeAll(damagedPath, seed) || !SearchIndex::read(damagedPath)) {
            std::fprintf(stderr, "a seed file does not read\n");
            return 1;
        }
    }

    Mutator mutator(seed);
    QElapsedTimer timer;
    timer.start();
    unsigned long long fed = 0, decoded = 0, refreshed = 0, notReplaced = 0;
    qint64 nextReport = 30000;
    const auto report = [&](const char* when) {
        std::printf("%s %.0f s: %llu files, %llu still decoded, %llu damaged ones refreshed, %llu not replaced, "
                    "peak resident %.1f MB\n",
                    when, timer.elapsed() / 1000.0, fed, decoded, refreshed, notReplaced,
                    PeakMemory::sinceReset() / 1048576.0);
        std::fflush(stdout);
    };
    while (timer.elapsed() < qint64(seconds * 1000)) {
        if (timer.elapsed() >= nextReport) {
            report("at");
            nextReport += 30000;
        }
        const QByteArray bytes = mutator.damage(seeds[fed % seeds.size()]);
        ++fed;
        if (!writeAll(damagedPath, bytes))
            return 1;
        if (SearchIndex::read(damagedPath)) {
            ++decoded;
            continue;
        }
        // The damaged file as the index's own: the next refresh must leave a file that reads, with the library.
        QFile::remove(cache);
        if (!writeAll(cache, bytes))
            return 1;
        {
            SearchIndex index(cache);
            index.prepare(sources, false, {}, {});
        }
        ++refreshed;
        const auto replaced = SearchIndex::read(cache);
        if (!replaced || replaced->size() != sources.size())
            ++notReplaced;
    }
    report("done:");
    const bool held = notReplaced == 0 && PeakMemory::sinceReset() < memoryGoal;
    std::printf("%s (seed %u): goal no fault, peak resident under 200 MB, every damaged file replaced\n",
                held ? "within the goals" : "OUTSIDE the goals", seed);
    return held ? 0 : 1;
}
