#include "ui/OnScreen.h"

OnScreenAttached::OnScreenAttached(QObject* parent) : QObject(parent), m_item(qobject_cast<QQuickItem*>(parent))
{
    if (!m_item)
        return;
    connect(m_item, &QQuickItem::visibleChanged, this, &OnScreenAttached::update);
    connect(m_item, &QQuickItem::windowChanged, this, &OnScreenAttached::follow);
    follow(m_item->window());
}

void OnScreenAttached::follow(QQuickWindow* window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window)
        connect(m_window, &QWindow::visibilityChanged, this, &OnScreenAttached::update);
    update();
}

void OnScreenAttached::update()
{
    const bool seen = m_item && m_item->isVisible() && m_window && m_window->isVisible() &&
                      m_window->visibility() != QWindow::Minimized;
    if (seen == m_seen)
        return;
    m_seen = seen;
    emit seenChanged();
}
