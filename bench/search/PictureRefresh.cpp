// Refreshes over a library whose sources are read by text recognition (pictures and scanned PDF pages): the
// time of each refresh, the peak resident memory it adds to what the process held before it, what it leaves
// behind once it ends, and how many recognition engines it loaded (each holds its model in memory). The second
// refresh cuts the same sources again (their files rewritten), as a refresh after the library changed does.
//   cmake --build build --target bench_search_pictures && taskset -c 0,1 build/bin/bench_search_pictures
// Options: --pictures N (24), --pages N (scanned pages per PDF, 6), --pdfs N (4), --refreshes N (3).
#include "SearchFixtureLibrary.h"
#include "search/SearchIndex.h"
#include "support/PeakMemory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

int option(const QStringList& args, const char* name, int fallback)
{
    const int at = int(args.indexOf(QString::fromLatin1(name)));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// A page of words in lines, as a slide or a scan shows them.
QImage page(int number, int round, QSize size)
{
    static const char* words[] = {"budget", "vendor", "contract", "launch", "hiring", "roadmap", "invoice", "pilot"};
    QString text;
    for (int line = 0; line < 8; ++line) {
        for (int w = 0; w < 6; ++w)
            text += QString::fromLatin1(words[(number + line * 3 + w + round) % 8]) + QLatin1Char(' ');
        text += QStringLiteral("%1\n").arg(number * 10 + line);
    }
    return SearchFixture::picture(text, size, size.height() / 18);
}

std::vector<SearchSource> writeLibrary(const QString& folder, int pictures, int pdfs, int pages, int round)
{
    std::vector<SearchSource> sources;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    for (int i = 0; i < pictures; ++i) {
        const QString path = folder + QStringLiteral("/picture%1.png").arg(i);
        page(i, round, QSize(1600, 1000)).save(path);
        sources.emplace_back(QStringLiteral("m%1:picture").arg(i), QStringLiteral("m%1").arg(i), QStringLiteral("Review"),
                             date, QString(), SearchKind::image, QStringLiteral("picture%1.png").arg(i), QString(),
                             QUrl::fromLocalFile(path), std::nullopt, QStringLiteral("files"));
    }
    for (int d = 0; d < pdfs; ++d) {
        const QString path = folder + QStringLiteral("/scan%1.pdf").arg(d);
        SearchFixture::writeScan(path, pages, [&](int p) { return page(100 + d * pages + p, round, QSize(1000, 1360)); });
        sources.emplace_back(QStringLiteral("s%1:scan").arg(d), QStringLiteral("s%1").arg(d), QStringLiteral("Scans"), date,
                             QString(), SearchKind::document, QStringLiteral("scan%1.pdf").arg(d), QString(),
                             QUrl::fromLocalFile(path), std::nullopt, QStringLiteral("files"));
    }
    return sources;
}

// The engines loaded so far (each load says so in the log).
std::atomic<int> engineLoads{0};
QtMessageHandler passOn = nullptr;
void countLoads(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("text recognition loaded")))
        ++engineLoads;
    if (passOn)
        passOn(type, context, message);
}

double mib(qint64 bytes) { return double(bytes) / double(1 << 20); }

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pictures = option(args, "--pictures", 24);
    const int pdfs = option(args, "--pdfs", 4);
    const int pages = option(args, "--pages", 6);
    const int refreshes = option(args, "--refreshes", 3);
    QTemporaryDir dir;
    passOn = qInstallMessageHandler(countLoads);
    std::printf("library: %d pictures, %d scanned PDFs of %d pages\n", pictures, pdfs, pages);
    SearchIndex index(dir.filePath(QStringLiteral("Search/index-v1.plist")));
    qint64 firstIdle = 0;
    for (int round = 0; round < refreshes; ++round) {
        const std::vector<SearchSource> sources = writeLibrary(dir.path(), pictures, pdfs, pages, round);
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const qint64 before = PeakMemory::resident();
        if (round == 0)
            firstIdle = before;
        PeakMemory::reset();
        const int loadsBefore = engineLoads.load();
        QElapsedTimer timer;
        timer.start();
        const SearchIndexState state = index.prepare(sources, false, {}, {});
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const qint64 peak = PeakMemory::sinceReset();
        const int loads = engineLoads.load() - loadsBefore;
        std::printf("refresh %d: %d passages, %d warnings, %.2f s, peak +%.1f MiB over %.1f MiB before, after %.1f MiB "
                    "(+%.1f MiB over the first start), engines loaded %d\n",
                    round + 1, state.passageCount, state.warningCount, seconds, mib(peak - before), mib(before),
                    mib(PeakMemory::resident()), mib(PeakMemory::resident() - firstIdle), loads);
    }
    return 0;
}
