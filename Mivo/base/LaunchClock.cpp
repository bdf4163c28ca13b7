#include "base/LaunchClock.h"

#include "base/LogCategories.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {
QElapsedTimer& launchTimer()
{
    static QElapsedTimer timer;
    return timer;
}

// While stalls are watched: the steps marked and the frames drawn since the watch's last tick.
// The frames may be counted on the render thread.
struct Since {
    bool watching = false;
    QStringList steps;
};
Since& sinceLastTick()
{
    static Since since;
    return since;
}
std::atomic<int>& framesSinceLastTick()
{
    static std::atomic<int> frames{0};
    return frames;
}
} // namespace

namespace LaunchClock {

void start()
{
    if (!launchTimer().isValid())
        launchTimer().start();
}

void mark(const QString& step)
{
    if (!lcLaunch().isDebugEnabled())
        return;
    start();
    qCDebug(lcLaunch).noquote() << QStringLiteral("launch +%1 ms: %2").arg(launchTimer().elapsed()).arg(step);
    if (sinceLastTick().watching)
        sinceLastTick().steps << step;
}

void frameDrawn()
{
    framesSinceLastTick().fetch_add(1, std::memory_order_relaxed);
}

void watchStalls(int forMs)
{
    if (!lcLaunch().isDebugEnabled())
        return;
    // A tick every few milliseconds: a late one is the time the loop was held up, less the interval it waits anyway.
    constexpr int intervalMs = 4;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    auto clock = std::make_shared<QElapsedTimer>();
    auto last = std::make_shared<qint64>(0);
    auto longest = std::make_shared<qint64>(0);
    // Longer than this (a frame at 60 Hz) is a stall of its own line.
    constexpr qint64 namedMs = 16;
    clock->start();
    sinceLastTick() = {true, {}};
    framesSinceLastTick().store(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, last, longest, forMs] {
        const qint64 now = clock->elapsed();
        const qint64 stall = now - *last - intervalMs;
        *longest = std::max(*longest, stall);
        *last = now;
        QStringList during = std::exchange(sinceLastTick().steps, {});
        const int frames = framesSinceLastTick().exchange(0);
        if (stall > namedMs) {
            if (frames > 0)
                during << QStringLiteral("%1 frame(s) drawn").arg(frames);
            qCDebug(lcLaunch).noquote() << QStringLiteral("launch +%1 ms: a stall of %2 ms, during: %3")
                                               .arg(launchTimer().elapsed())
                                               .arg(stall)
                                               .arg(during.isEmpty() ? QStringLiteral("nothing marked") : during.join(QStringLiteral("; ")));
        }
        if (now < forMs)
            return;
        sinceLastTick().watching = false;
        qCDebug(lcLaunch).noquote() << QStringLiteral("launch: the longest stall of the event loop in %1 ms: %2 ms")
                                           .arg(forMs)
                                           .arg(std::max<qint64>(*longest, 0));
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

} // namespace LaunchClock
