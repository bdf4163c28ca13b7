// Launch bench: how long the real Mivo takes from its start to its first drawn main window, and how much memory
// it holds after 10 s idle on an empty library, beside a bare Qt Quick window of the same size measured the
// same way (the floor any Qt Quick application pays on this machine). Mivo starts twice per run: in a fresh home
// (the first run's welcome) and in a home whose first run is done (Home, what every later launch shows).
//
//   bench_launch [--mivo PATH] [--runs N] [--idle SECONDS]
//
// Runs under an X server (scripts/test-session gives one). Each run starts a fresh process with a private HOME
// and XDG folders, times from the spawn to the line "main window drawn" on its standard error, waits the idle
// time and reads VmRSS from /proc. Prints one line per run and kind, then the medians and the ratios
// Mivo / bare. The bare window is this program started with "--bare". Goals, for both launches: Mivo's first frame
// within twice the bare window's, under 150 MB resident after the idle time; exits 1 when a median misses one.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BareWindow.h"

namespace {
using benchlaunch::median;
using benchlaunch::residentKb;
struct Figures {
    double firstFrameSeconds = -1;
    double residentMb = -1;
};

// `returning`: the home's settings say the first run is done (the settings store's file, with the one field).
Figures measure(const QString& program, const QStringList& arguments, int idleSeconds, bool returning = false)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    if (returning) {
        QDir().mkpath(home.filePath(QStringLiteral("XDG_CONFIG_HOME")));
        QFile conf(home.filePath(QStringLiteral("XDG_CONFIG_HOME/" MIVO_APP_ID ".conf")));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("[General]\nmivo.settings=\"{\\\"hasCompletedOnboarding\\\":true}\"\n") < 0)
            std::fprintf(stderr, "the settings file could not be written\n");
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Figures f;
    if (!process.waitForStarted(10000))
        return f;
    QByteArray err;
    while (clock.elapsed() < 30000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(5);
        err += process.readAllStandardError();
        if (err.contains("main window drawn")) {
            f.firstFrameSeconds = double(clock.nsecsElapsed()) / 1e9;
            break;
        }
    }
    if (f.firstFrameSeconds >= 0) {
        QThread::sleep(static_cast<unsigned long>(idleSeconds));
        f.residentMb = double(residentKb(process.processId())) / 1024.0;
    } else {
        std::fprintf(stderr, "%s never drew its window:\n%s\n", qPrintable(program), err.constData());
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
    return f;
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
    const int runs = std::max(1, option("--runs", QStringLiteral("3")).toInt());
    const int idle = std::max(0, option("--idle", QStringLiteral("10")).toInt());
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_launch needs an X server (run it under scripts/test-session)\n");
        return 1;
    }

    std::vector<double> bareT, bareM, firstT, firstM, homeT, homeM;
    for (int run = 0; run < runs; ++run) {
        const Figures bare = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, idle);
        const Figures first = measure(mivo, {}, idle);
        const Figures home = measure(mivo, {}, idle, true);
        std::printf("run %d  bare: %.3f s %.1f MB   mivo first run: %.3f s %.1f MB   mivo home: %.3f s %.1f MB\n", run + 1,
                    bare.firstFrameSeconds, bare.residentMb, first.firstFrameSeconds, first.residentMb,
                    home.firstFrameSeconds, home.residentMb);
        std::fflush(stdout);
        bareT.push_back(bare.firstFrameSeconds);
        bareM.push_back(bare.residentMb);
        firstT.push_back(first.firstFrameSeconds);
        firstM.push_back(first.residentMb);
        homeT.push_back(home.firstFrameSeconds);
        homeM.push_back(home.residentMb);
    }
    const double bt = median(bareT), bm = median(bareM);
    std::printf("median  bare: %.3f s %.1f MB   mivo first run: %.3f s %.1f MB   mivo home: %.3f s %.1f MB\n", bt, bm,
                median(firstT), median(firstM), median(homeT), median(homeM));
    // Goals: the first frame within twice the bare window's time in the same run, under 150 MB after the idle.
    bool good = true;
    const auto judge = [&](const char* name, const std::vector<double>& times, const std::vector<double>& memory) {
        const double mt = median(times), mm = median(memory);
        const double ratio = bt > 0 ? mt / bt : -1;
        const bool met = mt > 0 && bt > 0 && ratio <= 2.0 && mm > 0 && mm < 150;
        std::printf("ratio mivo/bare (%s)  first frame: %.2f (goal at most 2)   resident after %d s idle: %.1f MB (goal "
                    "under 150 MB) · %s\n",
                    name, ratio, idle, mm, met ? "within the goals" : "OUTSIDE the goals");
        good = good && met;
    };
    judge("first run", firstT, firstM);
    judge("home", homeT, homeM);
    return good ? 0 : 1;
}
