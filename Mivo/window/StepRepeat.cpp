#include "window/StepRepeat.h"

StepRepeat::~StepRepeat()
{
    if (m_wait)
        TimeSource::shared().cancel(m_wait);
}

void StepRepeat::press()
{
    if (m_pressed)
        return;
    m_pressed = true;
    emit pressedChanged();
    emit step();
    if (m_pressed)
        wait(firstDelayMs);
}

void StepRepeat::release()
{
    if (m_wait)
        TimeSource::shared().cancel(m_wait);
    m_wait = 0;
    if (!m_pressed)
        return;
    m_pressed = false;
    emit pressedChanged();
}

void StepRepeat::wait(qint64 ms)
{
    m_wait = TimeSource::shared().schedule(ms, [this] {
        m_wait = 0;
        if (!m_pressed)
            return;
        emit step();
        if (m_pressed)
            wait(repeatDelayMs);
    });
}
