// Rolling teleprompter bench: the frame times of the island's rolling script in the software renderer, held to two
// CPUs. The island is open on a 40-prompt script (text size 20, normal pace) and rolls for `seconds` (20 by
// default); the bench reports the frames drawn, the frames a second and the longest, 99th-percentile and median
// gaps between two frames. Targets: 60 frames a second, no gap over 33 ms.
//
// For each gap over 33 ms it also says where the time went: the main thread's own running time in that gap (the
// software renderer draws on it) and its time waiting on the CPU's run queue for other processes (the kernel's
// scheduler statistics), and it times every timer callback of the shared time source (the island's pointer poll).
//
//     scripts/test-session env QT_QPA_PLATFORM=xcb build/bin/bench_rolling [seconds]
#include "../CpuPinning.h"
#include "island/IslandState.h"
#include "island/IslandWindow.h"
#include "platform/PanelWindowing.h"
#include "platform/X11Session.h"
#include "preferences/Settings.h"
#include "services/AppSettings.h"
#include "ui/ViewEngine.h"

#include "base/TimeSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The calling thread's running and run-queue waiting time so far, in ns (/proc/thread-self/schedstat).
struct Sched {
    qint64 run = 0;
    qint64 wait = 0;
};
Sched schedNow()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.size() >= 2 ? Sched{parts[0].toLongLong(), parts[1].toLongLong()} : Sched{};
}

// The system clock, with every callback timed.
class TimedSource final : public TimeSource {
public:
    [[nodiscard]] QDateTime now() const override { return m_real.now(); }
    Token schedule(qint64 delayMs, std::function<void()> fn) override { return m_real.schedule(delayMs, timed(std::move(fn))); }
    Token repeat(qint64 intervalMs, std::function<void()> fn) override { return m_real.repeat(intervalMs, timed(std::move(fn))); }
    void cancel(Token token) override { m_real.cancel(token); }
    std::vector<qint64> spent;
    bool measuring = false;

private:
    std::function<void()> timed(std::function<void()> fn)
    {
        return [this, fn = std::move(fn)] {
            QElapsedTimer t;
            t.start();
            fn();
            if (measuring)
                spent.push_back(t.nsecsElapsed());
        };
    }
    SystemTimeSource m_real;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    const cpu_set_t two = benchcpus::firstCpus(2);
    sched_setaffinity(0, sizeof two, &two);
    QGuiApplication app(argc, argv);
    TimedSource timed;
    TimeSource::setShared(&timed);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 20.0;

    AppSettings settings({});
    IslandState island({.settings = &settings});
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
    QTimer::singleShot(500, &app, [&] { island.toggleRoll(settings.current().prompterPace); });

    std::vector<qint64> gaps;
    struct Long { qint64 gap, run, wait; };
    std::vector<Long> longs;
    QElapsedTimer clock;
    qint64 last = -1;
    Sched lastSched;
    bool measuring = false;
    QTimer::singleShot(2500, &app, [&] { measuring = true; timed.measuring = true; last = -1; clock.start(); });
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
                const Sched sched = schedNow();
                if (last >= 0) {
                    gaps.push_back(now - last);
                    if (now - last > 33'000'000)
                        longs.push_back({now - last, sched.run - lastSched.run, sched.wait - lastSched.wait});
                }
                last = now;
                lastSched = sched;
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
    for (const Long& l : longs)
        std::printf("  gap %.1f ms: the main thread ran %.1f ms and waited %.1f ms for the CPU\n", ms(l.gap), ms(l.run), ms(l.wait));
    if (!timed.spent.empty()) {
        std::vector<qint64> spent = timed.spent;
        std::sort(spent.begin(), spent.end());
        std::printf("timer callbacks (the pointer poll and the island's timers): %zu, median %.2f ms, longest %.2f ms\n",
                    spent.size(), ms(spent[spent.size() / 2]), ms(spent.back()));
    }
    std::fflush(stdout);
    TimeSource::setShared(nullptr);
    return 0;
}
