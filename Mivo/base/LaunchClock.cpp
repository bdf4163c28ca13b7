#include "base/LaunchClock.h"

#include "base/LogCategories.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
QElapsedTimer& launchTimer()
{
    static QElapsedTimer timer;
    return timer;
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
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, last, longest, forMs] {
        const qint64 now = clock->elapsed();
        *longest = std::max(*longest, now - *last - intervalMs);
        *last = now;
        if (now < forMs)
            return;
        qCDebug(lcLaunch).noquote() << QStringLiteral("launch: the longest stall of the event loop in %1 ms: %2 ms")
                                           .arg(forMs)
                                           .arg(std::max<qint64>(*longest, 0));
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

} // namespace LaunchClock
