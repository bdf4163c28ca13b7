// Island bench: the processor time the island costs while it shows, in the software renderer. Three phases of
// `seconds` each (60 by default): the armed, collapsed island of a call; the island open during a take, its
// recording orb on, with the take's 4 s "Recording started" notice at the start; and the same with that notice's
// pulsing dot kept up throughout (the worst case). Each phase reports the share of one core this process used
// (user and system time over wall time).
//
//     scripts/test-session env QT_QPA_PLATFORM=xcb build/bin/bench_island [seconds]
//     (start a compositing manager, xcompmgr, on the session's display first to measure the transparent panel)
#include "doubles/ServiceFakes.h"
#include "island/IslandState.h"
#include "island/IslandWindow.h"
#include "platform/PanelWindowing.h"
#include "platform/X11Session.h"
#include "ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `seconds` and answers the share of one core used meanwhile, in percent.
double measure(double seconds)
{
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(int(seconds * 1000), qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return 100.0 * (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 60.0;
    FakeCapture capture;
    IslandState island({.capture = &capture});
    X11PanelWindowing platform(X11Session::shared());
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    IslandWindow window({.island = &island, .platform = &platform, .engine = &engine});
    QObject::connect(&island, &IslandState::showRequested, &window, &IslandWindow::show);
    Meeting meeting(QStringLiteral("call:bench"), QString(), QStringLiteral("Zoom call"), MeetingSource::panel);

    island.setArmedByCall(true);
    island.arm(&meeting, false);
    // Settle the first frames before measuring.
    measure(2);
    const double collapsed = measure(seconds);
    std::printf("island collapsed, armed: %.2f %% of one core over %.0f s (compositor: %s)\n", collapsed, seconds,
                platform.compositing() ? "yes" : "no");

    capture.setState(CaptureState::recording());
    island.expandAndPin();
    measure(2);
    island.showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), QColor(), std::nullopt, 4.0);
    const double open = measure(seconds);
    std::printf("island open during a take: %.2f %% of one core over %.0f s\n", open, seconds);

    island.showNotice(QStringLiteral("record"), QStringLiteral("Recording started"), QColor(), std::nullopt, std::nullopt);
    measure(2);
    const double pulsing = measure(seconds);
    std::printf("island open during a take, the pulsing notice kept up: %.2f %% of one core over %.0f s\n", pulsing, seconds);
    std::fflush(stdout);
    return 0;
}
