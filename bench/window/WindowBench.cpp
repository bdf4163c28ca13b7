// Window bench: a returning launch with a full library. For each library size it fills a fresh home with that
// many recorded meetings (varied titles and notes; their movie files are gone, as after a clean-up) and a
// settings file whose first run is done, so Mivo opens on Home as every later launch does. One untimed launch
// first builds the search index and waits for the process to go idle; then the timed launches alternate with a
// bare Qt Quick window of the same size started the same way (the floor any Qt Quick application pays here).
// Each time runs from the spawn to the line "main window drawn" on the process's standard error; resident
// memory is read after the idle time. Mivo runs with its launch debug lines on, and one of them gives the longest
// time its interface thread did not answer in the 3 s after the first frame (the work that waits for the first
// frame runs then): the stall a user meets as a window that does not react, printed beside the times.
//
//     bench_window [--mivo PATH] [--base PATH] [--meetings 1000,10000] [--runs 5] [--idle SECONDS] [--keep FOLDER]
//                  [--old-movies N] [--calendar-events N] [--summaries]
//
// --calendar-events N (300 unless given; 0: none) first fills the session's desktop calendar (the built-in local
// calendar of the calendar services scripts/test-session starts; outside it nothing is written) with N events
// around now, one in ten a repeating series, so every launch reads and expands a user's weeks of meetings after
// its first frame.
//
// --summaries gives every meeting a stored summary of some 1,400 characters (overview, key points, asks, action
// items, next step; words drawn like the notes'), as a library whose recordings were summarised.
//
// --old-movies N keeps the movies of the newest N meetings of each library in its Media folder, two days old (as
// a library that keeps its recent recordings), so the launch's sweep of that folder has old files to weigh.
//
// --base PATH times a second Mivo build (the one before a change) in the same rounds, in turn with the bare
// window and with --mivo, and prints its medians and the ratio of the two builds. It runs in a copy of the home
// made before either build's first launch, so neither finds the file the other's launch mended or indexed.
//
// First it times the part of every launch that comes before main (the dynamic loader mapping and relocating the
// program and its libraries, and the static constructors), as `Mivo --version` from the spawn to its exit,
// --runs × 5 times (in turn with --base when given), and prints the loader's own counts of that start-up
// (LD_DEBUG=statistics: symbol lookups and relative relocations; LD_DEBUG=files: the objects it loads).
//
// After that first launch it times the search refresh's read of every meeting's people and resources in its own
// process (each meeting's own reads against the store's one pass), --runs times each.
//
// --keep FOLDER fills FOLDER/<meetings> as the home (or reuses it when it is there), to start Mivo in it by hand
// (HOME and the XDG folders set to it) and profile the launch.
//
// Runs under an X server (scripts/test-session gives one), pinned with taskset: the children inherit the
// affinity. Prints one line per run, then per size the medians, the ratio Mivo / bare and whether it is within
// the goals (first frame at most twice the bare window's, under 150 MB resident after the idle time); exits 1
// when a size misses one.
#include "library/MeetingStore.h"
#include "library/Models.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "BareWindow.h"
#include "CalendarSeed.h"

namespace {
using benchlaunch::median;
using benchlaunch::percentile;
using benchlaunch::residentKb;
// The CPU ticks (user and system) the process has used, or -1.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// A home whose first run is done, with `meetings` recorded meetings in its library; the newest `oldMovies` of
// them have their movie file in Media, written two days ago.
bool fillHome(const QString& home, int meetings, int oldMovies, bool summaries)
{
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        QDir().mkpath(home + QLatin1Char('/') + QString::fromLatin1(name));
    QFile conf(home + QStringLiteral("/XDG_CONFIG_HOME/" MIVO_APP_ID ".conf"));
    if (!conf.open(QIODevice::WriteOnly)
        || conf.write("[General]\nmivo.settings=\"{\\\"hasCompletedOnboarding\\\":true}\"\n") < 0)
        return false;
    conf.close();
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/XDG_DATA_HOME")).toLocal8Bit());
    static const char* const words[] = {
        "budget",   "pilot",   "vendor",  "contract", "hiring",  "plan",     "launch",   "review",   "design",
        "roadmap",  "metrics", "customer", "renewal", "pricing", "security", "audit",    "travel",   "offsite",
        "quarter",  "target",  "feedback", "release", "backlog", "migration", "database", "support", "incident",
        "follow",   "owner",   "deadline", "partner", "invoice", "onboarding", "training", "survey", "forecast"};
    constexpr size_t wordCount = sizeof words / sizeof *words;
    MeetingStore::Options options;
    options.autosave = false;
    MeetingStore store(options);
    const QDateTime now = QDateTime::currentDateTime();
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < meetings; ++i) {
        const QString title = QStringLiteral("%1 %2 sync %3")
                                  .arg(QString::fromLatin1(words[next() % wordCount]),
                                       QString::fromLatin1(words[next() % wordCount]))
                                  .arg(i);
        auto m = std::make_unique<Meeting>(QStringLiteral("bench:%1").arg(i), QString(), title, MeetingSource::calendar);
        m->setCreatedAt(now.addSecs(-3600LL * (i + 1)));
        m->setStartDate(now.addSecs(-3600LL * (i + 1)));
        m->setDurationSeconds(1800);
        QStringList notes;
        for (int w = 0, n = 40 + int(next() % 160); w < n; ++w)
            notes << QString::fromLatin1(words[next() % wordCount]);
        m->setNotes(notes.join(QLatin1Char(' ')));
        if (summaries) {
            const auto sentence = [&](int count) {
                QStringList text;
                for (int w = 0; w < count; ++w)
                    text << QString::fromLatin1(words[next() % wordCount]);
                return text.join(QLatin1Char(' '));
            };
            QJsonArray keyPoints, asks, actions;
            for (int k = 0; k < 5; ++k)
                keyPoints << sentence(14);
            for (int k = 0; k < 2; ++k)
                asks << sentence(10);
            for (int k = 0; k < 4; ++k)
                actions << QJsonObject{{QStringLiteral("task"), sentence(9)}, {QStringLiteral("owner"), QStringLiteral("You")}};
            const QJsonObject summary{{QStringLiteral("overview"), sentence(60)},     {QStringLiteral("keyPoints"), keyPoints},
                                      {QStringLiteral("asks"), asks},                 {QStringLiteral("actionItems"), actions},
                                      {QStringLiteral("decisions"), QJsonArray()},    {QStringLiteral("nextStep"), sentence(8)}};
            m->setSummaryJSON(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)));
        }
        m->setVideoFilename(QStringLiteral("bench-%1.mov").arg(i));
        store.insert(std::move(m));
    }
    if (oldMovies > 0 && !QDir().mkpath(store.mediaDirectory()))
        return false;
    const QByteArray movie(4096, 'm');
    for (int i = 0; i < std::min(oldMovies, meetings); ++i) {
        QFile file(QDir(store.mediaDirectory()).filePath(QStringLiteral("bench-%1.mov").arg(i)));
        // Flushed before its time is set: the write at the close would set it again.
        if (!file.open(QIODevice::WriteOnly) || file.write(movie) != movie.size() || !file.flush() ||
            !file.setFileTime(now.addDays(-2), QFileDevice::FileModificationTime))
            return false;
    }
    return store.save();
}

struct Figures {
    double firstFrameSeconds = -1;
    double residentMb = -1;
    double stallMs = -1; // the longest stall of the interface thread after the first frame; -1: not reported
};

// The figure of Mivo's launch debug line "the longest stall of the event loop in 3000 ms: N ms", or -1.
double stallOf(const QByteArray& err)
{
    static const QByteArray marker = "the longest stall of the event loop in 3000 ms: ";
    const qsizetype at = err.lastIndexOf(marker);
    if (at < 0)
        return -1;
    bool ok = false;
    const qsizetype from = at + marker.size();
    const double ms = err.mid(from, err.indexOf(' ', from) - from).toDouble(&ok);
    return ok ? ms : -1;
}

QProcessEnvironment environmentOf(const QString& home)
{
    QProcessEnvironment env = benchlaunch::homeEnvironment(home);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mivo.launch.debug=true"));
    return env;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

// Starts `program` in `home`, times it to its first drawn frame; then waits `idleSeconds` and reads its memory,
// or, with `untilIdle`, waits until it has used under 2 % of a core for 3 s (the index built), at most 20 min.
Figures measure(const QString& program, const QStringList& arguments, const QString& home, int idleSeconds,
                bool untilIdle = false)
{
    QProcess process;
    process.setProcessEnvironment(environmentOf(home));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Figures f;
    if (!process.waitForStarted(10000))
        return f;
    QByteArray err;
    while (clock.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(5);
        err += process.readAllStandardError();
        if (err.contains("main window drawn")) {
            f.firstFrameSeconds = double(clock.nsecsElapsed()) / 1e9;
            break;
        }
    }
    if (f.firstFrameSeconds < 0) {
        std::fprintf(stderr, "%s never drew its window:\n%s\n", qPrintable(program), err.constData());
        stop(process);
        return f;
    }
    if (untilIdle) {
        const long hz = sysconf(_SC_CLK_TCK);
        qint64 before = cpuTicks(process.processId());
        for (int waited = 0; waited < 1200 && process.state() == QProcess::Running; waited += 3) {
            process.waitForFinished(3000);
            process.readAllStandardError();
            const qint64 now = cpuTicks(process.processId());
            if (now >= 0 && before >= 0 && double(now - before) / double(hz) < 0.06)
                break;
            // Never a silent wait: an application that keeps a timer or an animation going never goes idle.
            if (waited > 0 && waited % 60 == 0 && now >= 0 && before >= 0)
                std::fprintf(stderr, "bench_window: after %d s the first launch still uses %.1f %% of a core\n", waited,
                             100.0 * double(now - before) / double(hz) / 3.0);
            before = now;
        }
    } else {
        process.waitForFinished(idleSeconds * 1000);
        f.residentMb = double(residentKb(process.processId())) / 1024.0;
        err += process.readAllStandardError();
        f.stallMs = stallOf(err);
    }
    stop(process);
    return f;
}

// The seconds from the spawn of `program --version` to its exit, or -1.
double versionSeconds(const QString& program)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// The loader's statistics of the start-up of `program --version`: its lines "number of relocations" and "number
// of relative relocations" and the number of objects it loaded, joined, or what went wrong.
QString loaderCounts(const QString& program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("statistics,files"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(30000))
        return QStringLiteral("(no answer)");
    QStringList counts;
    int objects = 0;
    for (const QByteArray& line : process.readAllStandardError().split('\n')) {
        const QByteArray text = line.mid(line.indexOf(':') + 1).trimmed();
        if (text.startsWith("number of relocations:") || text.startsWith("number of relative relocations:"))
            counts << QString::fromLatin1(text).simplified();
        if (text.endsWith("generating link map"))
            ++objects; // one line an object the loader maps (LD_DEBUG=files)
    }
    if (objects > 0)
        counts << QStringLiteral("objects loaded: %1").arg(objects);
    return counts.isEmpty() ? QStringLiteral("(no statistics)") : counts.join(QStringLiteral(", "));
}

// Times the start-up before main of `mivo` (and of `base`, in turn) and prints the medians and the loader's counts.
void measureStartUp(const QString& mivo, const QString& base, int runs)
{
    std::vector<double> mine, before;
    for (int run = 0; run < runs; ++run) {
        if (!base.isEmpty() && run % 2 == 1)
            before.push_back(versionSeconds(base));
        mine.push_back(versionSeconds(mivo));
        if (!base.isEmpty() && run % 2 == 0)
            before.push_back(versionSeconds(base));
    }
    const double mt = median(mine);
    std::printf("start-up before main (--version, median of %d): mivo %.1f ms", runs, mt * 1000);
    if (!base.isEmpty()) {
        const double bt = median(before);
        std::printf("   base %.1f ms   mivo/base %.3f", bt * 1000, bt > 0 && mt > 0 ? mt / bt : -1.0);
    }
    std::printf("\n  loader, mivo: %s\n", qPrintable(loaderCounts(mivo)));
    if (!base.isEmpty())
        std::printf("  loader, base: %s\n", qPrintable(loaderCounts(base)));
    std::fflush(stdout);
}

// The search index's refresh reads every meeting's people and resources on the interface thread: timed here, in
// this process, on a fresh store of `home` each time, as each meeting's own reads (two queries a meeting) and as
// the store's one pass over all, in turn, `runs` times each.
void measureRelations(const QString& home, int meetings, int runs)
{
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/XDG_DATA_HOME")).toLocal8Bit());
    std::vector<double> each, once;
    std::size_t records = 0;
    for (int run = 0; run < 2 * runs; ++run) {
        const bool pass = run % 2 == (run / 2) % 2; // each goes first in turn
        MeetingStore::Options options;
        options.autosave = false;
        MeetingStore store(options);
        QElapsedTimer clock;
        clock.start();
        const std::vector<MeetingStore::MeetingTexts> all = store.allMeetingsWithNotes();
        if (pass)
            store.readRelationsOfHeldMeetings();
        records = 0;
        for (const MeetingStore::MeetingTexts& read : all)
            records += read.meeting->people().size() + read.meeting->resources().size();
        (pass ? once : each).push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%d meetings: the refresh's read of the library (%zu people and resources)  each meeting's own: "
                "%.1f ms   one pass: %.1f ms   (median of %d)\n",
                meetings, records, median(each), median(once), runs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (benchlaunch::asksForBare(argc, argv))
        return benchlaunch::runBare(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, const QString& fallback) { return benchlaunch::option(args, name, fallback); };
    const QString mivo = option("--mivo", QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Mivo")));
    const QString base = option("--base", QString());
    const int runs = std::max(1, option("--runs", QStringLiteral("5")).toInt());
    const int idle = std::max(0, option("--idle", QStringLiteral("10")).toInt());
    const int oldMovies = std::max(0, option("--old-movies", QStringLiteral("0")).toInt());
    const bool summaries = args.contains(QStringLiteral("--summaries"));
    std::vector<int> sizes;
    for (const QString& size : option("--meetings", QStringLiteral("1000,10000")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes.push_back(std::max(0, size.toInt()));
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_window needs an X server (run it under scripts/test-session)\n");
        return 1;
    }

    const int events = std::max(0, option("--calendar-events", QStringLiteral("300")).toInt());
    // Only the private calendar services of scripts/test-session are filled, never the user's own calendar.
    if (events > 0 && qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
        std::printf("not under scripts/test-session's calendar services: the launches run without bench events\n");
    else if (events > 0) {
        QString error;
        const int held = benchcalendar::seed(events, QDateTime::currentDateTimeUtc(), error);
        if (held < 0) {
            std::fprintf(stderr, "bench_window: could not fill the desktop calendar (%s); --calendar-events 0 runs "
                                 "without one\n", qPrintable(error));
            return 1;
        }
        std::printf("the desktop calendar holds %d bench events (one in ten repeating)\n", held);
    }

    measureStartUp(mivo, base, runs * 5);

    bool good = true;
    for (const int meetings : sizes) {
        QTemporaryDir temporary;
        const QString kept = option("--keep", QString());
        const QString home = (kept.isEmpty() ? temporary.path() : kept) + QLatin1Char('/') + QString::number(meetings);
        const QString baseHome = home + QStringLiteral("-base");
        const bool reuse = !kept.isEmpty() && QFileInfo::exists(home + QStringLiteral("/XDG_CONFIG_HOME"));
        if (!reuse && !fillHome(home, meetings, oldMovies, summaries)) {
            std::fprintf(stderr, "bench_window: could not fill a library of %d meetings\n", meetings);
            return 1;
        }
        if (!base.isEmpty() && !QFileInfo::exists(baseHome + QStringLiteral("/XDG_CONFIG_HOME")) &&
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), home, baseHome}) != 0) {
            std::fprintf(stderr, "bench_window: could not copy the home for --base\n");
            return 1;
        }
        // The first launch builds the index; every timed launch after it is a returning one.
        QElapsedTimer built;
        built.start();
        if (measure(mivo, {}, home, 0, true).firstFrameSeconds < 0 ||
            (!base.isEmpty() && measure(base, {}, baseHome, 0, true).firstFrameSeconds < 0))
            return 1;
        std::printf("%d meetings: the first launch (of each build, in its own home) built the index and went idle in %.1f s\n", meetings,
                    double(built.elapsed()) / 1000.0);
        std::fflush(stdout);
        measureRelations(home, meetings, runs);
        std::vector<double> bareT, bareM, mivoT, mivoM, mivoS, baseT, baseM, baseS;
        for (int run = 0; run < runs; ++run) {
            const Figures bare = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, home, idle);
            // The two builds take turns at going first, so neither always starts on the other's warm caches.
            Figures before, mine;
            if (!base.isEmpty() && run % 2 == 1)
                before = measure(base, {}, baseHome, idle);
            mine = measure(mivo, {}, home, idle);
            if (!base.isEmpty() && run % 2 == 0)
                before = measure(base, {}, baseHome, idle);
            std::printf("%d meetings run %d  bare: %.3f s %.1f MB   mivo home: %.3f s %.1f MB, stall %.0f ms", meetings,
                        run + 1, bare.firstFrameSeconds, bare.residentMb, mine.firstFrameSeconds, mine.residentMb,
                        mine.stallMs);
            if (!base.isEmpty()) {
                std::printf("   base home: %.3f s %.1f MB, stall %.0f ms", before.firstFrameSeconds, before.residentMb,
                            before.stallMs);
                baseT.push_back(before.firstFrameSeconds);
                baseM.push_back(before.residentMb);
                baseS.push_back(before.stallMs);
            }
            std::printf("\n");
            std::fflush(stdout);
            bareT.push_back(bare.firstFrameSeconds);
            bareM.push_back(bare.residentMb);
            mivoT.push_back(mine.firstFrameSeconds);
            mivoM.push_back(mine.residentMb);
            mivoS.push_back(mine.stallMs);
        }
        const double bt = median(bareT), mt = median(mivoT), mm = median(mivoM);
        const double ratio = bt > 0 && mt > 0 ? mt / bt : -1;
        const bool met = ratio > 0 && ratio <= 2.0 && mm > 0 && mm < 150;
        std::printf("%d meetings median  bare: %.3f s %.1f MB   mivo home: %.3f s %.1f MB   ratio mivo/bare %.2f (goal "
                    "at most 2), resident after %d s idle %.1f MB (goal under 150 MB) · %s\n",
                    meetings, bt, median(bareM), mt, mm, ratio, idle, mm, met ? "within the goals" : "OUTSIDE the goals");
        if (!base.isEmpty()) {
            const double st = median(baseT);
            std::printf("%d meetings median  base home: %.3f s %.1f MB   ratio base/bare %.2f   mivo/base %.3f\n",
                        meetings, st, median(baseM), bt > 0 && st > 0 ? st / bt : -1.0, st > 0 && mt > 0 ? mt / st : -1.0);
        }
        std::printf("%d meetings  longest stall of the interface thread in the 3 s after the first frame: mivo p50 %.0f ms "
                    "p95 %.0f ms", meetings, median(mivoS), percentile(mivoS, 0.95));
        if (!base.isEmpty())
            std::printf("   base p50 %.0f ms p95 %.0f ms", median(baseS), percentile(baseS, 0.95));
        std::printf("\n");
        std::fflush(stdout);
        good = good && met;
    }
    return good ? 0 : 1;
}
