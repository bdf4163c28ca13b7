#include "base/TimeSource.h"

#include <QTimer>

namespace {
TimeSource* g_override = nullptr;
}

TimeSource& TimeSource::shared()
{
    if (g_override)
        return *g_override;
    static SystemTimeSource* system = new SystemTimeSource;
    return *system;
}

void TimeSource::setShared(TimeSource* source) { g_override = source; }

SystemTimeSource::~SystemTimeSource() = default;

QDateTime SystemTimeSource::now() const { return QDateTime::currentDateTime(); }

TimeSource::Token SystemTimeSource::start(qint64 intervalMs, bool repeating, std::function<void()> fn)
{
    const Token token = m_next++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
    QObject::connect(timer.get(), &QTimer::timeout, [this, token, repeating, fn = std::move(fn)] {
        if (!repeating) {
            // Keep the callable alive while it runs, then drop the timer.
            auto node = m_timers.extract(token);
            auto call = fn;
            if (!node.empty())
                node.mapped().release()->deleteLater();
            call();
            return;
        }
        fn();
    });
    timer->start();
    m_timers.emplace(token, std::move(timer));
    return token;
}

TimeSource::Token SystemTimeSource::schedule(qint64 delayMs, std::function<void()> fn)
{
    return start(delayMs, false, std::move(fn));
}

TimeSource::Token SystemTimeSource::repeat(qint64 intervalMs, std::function<void()> fn)
{
    return start(std::max<qint64>(1, intervalMs), true, std::move(fn));
}

void SystemTimeSource::cancel(Token token)
{
    auto it = m_timers.find(token);
    if (it == m_timers.end())
        return;
    QObject* timer = it->second.release();
    m_timers.erase(it);
    static_cast<QTimer*>(timer)->stop();
    timer->deleteLater();
}

VirtualTimeSource::VirtualTimeSource(QDateTime start) : m_now(std::move(start)) {}

TimeSource::Token VirtualTimeSource::schedule(qint64 delayMs, std::function<void()> fn)
{
    const Token token = m_next++;
    m_entries.emplace(token, Entry{m_now.toMSecsSinceEpoch() + std::max<qint64>(0, delayMs), 0, std::move(fn)});
    return token;
}

TimeSource::Token VirtualTimeSource::repeat(qint64 intervalMs, std::function<void()> fn)
{
    const Token token = m_next++;
    const qint64 interval = std::max<qint64>(1, intervalMs);
    m_entries.emplace(token, Entry{m_now.toMSecsSinceEpoch() + interval, interval, std::move(fn)});
    return token;
}

void VirtualTimeSource::cancel(Token token) { m_entries.erase(token); }

void VirtualTimeSource::advance(qint64 ms)
{
    const qint64 end = m_now.toMSecsSinceEpoch() + std::max<qint64>(0, ms);
    for (;;) {
        // The earliest due entry; ties run in scheduling order (lower token first).
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.due <= end && (next == m_entries.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_entries.end())
            break;
        m_now = QDateTime::fromMSecsSinceEpoch(next->second.due);
        std::function<void()> fn = next->second.fn;
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            m_entries.erase(next);
        fn();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(end);
}
