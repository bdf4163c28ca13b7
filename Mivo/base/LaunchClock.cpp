#include "base/LaunchClock.h"

#include "base/LogCategories.h"

#include <QElapsedTimer>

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

} // namespace LaunchClock
