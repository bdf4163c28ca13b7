/*
 * Guards one window's place in front for a limited time. Starting a hold registers a window
 * listener and an expiry timer; the first take-over by another application, the loss of the held
 * window, or the timer ends it through cancel, which undoes both.
 */
#include "services/FocusKeeper.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"

#include <QCoreApplication>
#include <cmath>

FocusKeeper::FocusKeeper(ActiveWindows& windows, qint64 ownPid)
    : m_windows(windows), m_ownPid(ownPid ? ownPid : QCoreApplication::applicationPid())
{
}

FocusKeeper::~FocusKeeper() { cancel(); }

void FocusKeeper::hold(const ActiveWindows::Window& app, double seconds)
{
    cancel();
    m_held = app;
    m_observer = m_windows.addListener([this](const std::optional<ActiveWindows::Window>& front) { frontChanged(front); });
    // Lets the timer callback notice a destroyed keeper before it touches any member.
    std::weak_ptr<int> alive = m_alive;
    m_expiry = TimeSource::shared().schedule(qint64(std::llround(seconds * 1000.0)), [this, alive] {
        if (alive.expired())
            return;
        // This timer has already fired, so its token is cleared to keep cancel from cancelling it
        // again.
        m_expiry = 0;
        cancel();
    });
}

void FocusKeeper::cancel()
{
    if (m_observer)
        m_windows.removeListener(m_observer);
    m_observer = 0;
    if (m_expiry)
        TimeSource::shared().cancel(m_expiry);
    m_expiry = 0;
}

void FocusKeeper::frontChanged(const std::optional<ActiveWindows::Window>& front)
{
    if (!front || !isHolding())
        return;
    // The held window coming back, or one of ours, is not a take-over.
    if (front->id == m_held.id || (m_held.pid && front->pid == m_held.pid) || (front->pid && front->pid == m_ownPid))
        return;
    // Looked up afresh, since the window may have closed or been renamed since the hold began.
    const auto held = m_windows.lookup(m_held.id);
    if (!held) {
        cancel(); // the held application went away: end quietly
        return;
    }
    m_windows.activate(held->id);
    const QString taker = front->name.isEmpty() ? QStringLiteral("app") : front->name;
    const QString name = !held->name.isEmpty() ? held->name : (!m_held.name.isEmpty() ? m_held.name : QStringLiteral("previous"));
    qCInfo(lcFocus).noquote() << QStringLiteral("%1 took front, returned to %2").arg(taker, name);
    cancel();
}
