// Rolling teleprompter bench: the frame times of the island's rolling script in the software renderer, held to two
// CPUs. The island is open on a 40-prompt script (text size 20, normal pace) and rolls for `seconds` (20 by
// default); the bench reports the frames drawn, the frames a second and the longest, 99th-percentile and median
// gaps between two frames. Targets: 60 frames a second, no gap over 33 ms.
//
//     scripts/test-session env QT_QPA_PLATFORM=xcb build/bin/bench_rolling [seconds]
#include "../CpuPinning.h"
#include "island/IslandState.h"
#include "island/IslandWindow.h"
#include "platform/PanelWindowing.h"
#include "platform/X11Session.h"
#include "preferences/Settings.h"
#include "ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    const cpu_set_t two = benchcpus::firstCpus(2);
    sched_setaffinity(0, sizeof two, &two);
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 20.0;

    Settings settings;
    IslandState island({.settings = [&]() -> const Settings& { return settings; }});
    X11PanelWindowing platform(X11Session::shared());
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    IslandWindow window({.island = &island, .platform = &platform, .engine = &engine});
    QObject::connect(&island, &IslandState::showRequested, &window, &IslandWindow::show);

    QStringList prompts;
    for (int i = 0; i < 40; ++i)
        prompts << QStringLiteral("Prompt %1: walk them through the onboarding funnel, the Q2 numbers and what we "
                                  "changed in the redesign since the last review, then ask what worries them most.")
                       .arg(i + 1);
    Meeting meeting(QStringLiteral("event:bench"), QString(), QStringLiteral("Design review"), MeetingSource::panel);
    meeting.setScript(prompts.join(QStringLiteral("\n\n")));
    island.arm(&meeting, true);
    QTimer::singleShot(500, &app, [&] { island.toggleRoll(settings.prompterPace); });

    std::vector<qint64> gaps;
    QElapsedTimer clock;
    qint64 last = -1;
    bool measuring = false;
    QTimer::singleShot(2500, &app, [&] { measuring = true; last = -1; clock.start(); });
    QTimer::singleShot(int(2500 + seconds * 1000), &app, [] { QCoreApplication::exit(0); });
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (QQuickWindow* w = window.window(); w && !w->property("benchHooked").toBool()) {
            w->setProperty("benchHooked", true);
            QObject::connect(w, &QQuickWindow::frameSwapped, &app, [&] {
                if (!measuring)
                    return;
                const qint64 now = clock.nsecsElapsed();
                if (last >= 0)
                    gaps.push_back(now - last);
                last = now;
            }, Qt::DirectConnection);
        }
        benchcpus::pinThreads(getpid(), two);
    });
    poll.start();
    QCoreApplication::exec();

    if (gaps.empty()) {
        std::printf("rolling teleprompter: no frames drawn (is the island window up?)\n");
        return 1;
    }
    std::vector<qint64> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    const double fps = double(gaps.size()) / seconds;
    std::printf("rolling teleprompter, software renderer, 2 CPUs, %.0f s: %zu frames, %.1f frames a second; gaps "
                "median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; over 33 ms: %zu (compositor: %s)\n",
                seconds, gaps.size() + 1, fps, ms(sorted[sorted.size() / 2]), ms(sorted[sorted.size() * 99 / 100]),
                ms(sorted.back()), std::size_t(std::count_if(gaps.begin(), gaps.end(), [](qint64 g) { return g > 33'000'000; })),
                platform.compositing() ? "yes" : "no");
    std::fflush(stdout);
    return 0;
}
