#include "ui/KeyboardFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>

KeyboardFocusAttached::KeyboardFocusAttached(QObject* parent) : QObject(parent), m_item(qobject_cast<QQuickItem*>(parent))
{
    if (m_item)
        m_item->installEventFilter(this);
}

bool KeyboardFocusAttached::byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

bool KeyboardFocusAttached::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_item)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The window coming back (or a popup closing) returns the focus it had, with the ring it had.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_fromKeyboard = byKeyboard(reason);
        setShown(m_fromKeyboard);
        break;
    }
    case QEvent::FocusOut:
        setShown(false);
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool presses = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (!presses || mods != Qt::NoModifier || !m_item->isEnabled())
            break;
        // The focused control's key before a window shortcut on the same key (the player's Space).
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        // A held key presses once.
        if (!key->isAutoRepeat())
            emit activated();
        return true;
    }
    default:
        break;
    }
    return false;
}

void KeyboardFocusAttached::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}
