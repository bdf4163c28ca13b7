#include "searchui/SearchKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

SearchKeyMonitor::SearchKeyMonitor(QObject* parent) : QObject(parent) {}

SearchKeyMonitor::~SearchKeyMonitor() { setEnabled(false); }

void SearchKeyMonitor::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on && !m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    } else if (!on && m_installed) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_installed = false;
    }
    emit enabledChanged();
}

void SearchKeyMonitor::setSkipping(bool on)
{
    if (on == m_skipping)
        return;
    m_skipping = on;
    emit skippingChanged();
}

bool SearchKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Each key press reaches the filter once per receiver on its way (the window, then the focused item): only
    // the window's delivery counts.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers()
                                       & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        emit escapePressed();
        return true;
    }
    if (m_skipping && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        emit skip(key->key() == Qt::Key_Left ? -10 : 10);
        return true;
    }
    return false;
}
