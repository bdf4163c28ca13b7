/*
 * Turns one window's wheel and native gesture events into a back signal. The filter sits on the
 * whole application, reduces a wheel event to a Step and hands it to handle, which sums the
 * distance; swipe gestures go to handleSwipe, which needs no sum. The distance and the fired flag
 * belong to the current gesture and are cleared when it begins, ends or is cancelled, or when the
 * window changes.
 */
#include "window/BackSwipe.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

BackSwipe::BackSwipe(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

BackSwipe::~BackSwipe()
{
    // The application object may already be gone when this one is destroyed, and qApp is null
    // then.
    if (qApp)
        qApp->removeEventFilter(this);
}

void BackSwipe::setWindow(QWindow* window)
{
    if (window == m_window)
        return;
    m_window = window;
    m_distance = 0;
    m_fired = false;
    emit windowChanged();
}

void BackSwipe::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

bool BackSwipe::handle(const Step& step)
{
    bool ran = false;
    if (m_enabled && step.pixelDeltas && step.phase != Phase::momentum) {
        if (step.phase == Phase::began) {
            m_distance = 0;
            m_fired = false;
        }
        // With dy at 10, dx must exceed 11.5 in size to count. Steps of -40 and -31 sum to -71 and
        // fire; exactly -70 does not.
        if (std::abs(step.dy) * horizontality < std::abs(step.dx))
            m_distance += step.inverted ? -step.dx : step.dx;
        if (!m_fired && m_distance < threshold) {
            m_fired = true;
            ran = true;
            emit back();
        }
    }
    // Kept outside the check above because a closing step may carry no pixel delta, or arrive
    // while disabled, and must still clear the gesture.
    if (step.phase == Phase::ended || step.phase == Phase::cancelled) {
        m_distance = 0;
        m_fired = false;
    }
    return ran;
}

// Accepts 135 to 225 degrees, both ends included.
bool BackSwipe::handleSwipe(double angleDegrees)
{
    // Qt reports a swipe by its direction: 180 degrees is towards the left.
    if (!m_enabled || std::abs(angleDegrees - 180) > 45)
        return false;
    emit back();
    return true;
}

bool BackSwipe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel && event->type() != QEvent::NativeGesture)
        return false;
    // Events reach the filter once per receiver (window, then items); only the window's own copy counts.
    if (!m_window || watched != m_window)
        return false;
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::SwipeNativeGesture)
            handleSwipe(gesture->value());
        return false;
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    Step step;
    step.pixelDeltas = !wheel->pixelDelta().isNull();
    step.dx = wheel->pixelDelta().x();
    step.dy = wheel->pixelDelta().y();
    step.inverted = wheel->inverted();
    switch (wheel->phase()) {
    case Qt::ScrollBegin: step.phase = Phase::began; break;
    case Qt::ScrollUpdate: step.phase = Phase::updated; break;
    case Qt::ScrollEnd: step.phase = Phase::ended; break;
    case Qt::ScrollMomentum: step.phase = Phase::momentum; break;
    case Qt::NoScrollPhase: step.phase = Phase::none; break;
    }
    handle(step);
    return false;
}
