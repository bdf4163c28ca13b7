#pragma once
// Real pointer events on a Qt Quick window, and a search of its item tree by object name.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <vector>

namespace QuickPointer {

// One press and release of `button` at `at` (scene coordinates), then the events they caused.
inline void click(QQuickWindow& window, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    QCoreApplication::processEvents();
}

inline QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// The item's own rectangle in scene coordinates.
inline QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Delegates of a repeater hang in the item tree only, so the search walks it as well as the object tree.
template <class T = QObject> T* find(QQuickItem* item, QLatin1String name)
{
    if (T* found = item->findChild<T*>(name))
        return found;
    for (QQuickItem* child : item->childItems())
        if (T* found = find<T>(child, name))
            return found;
    return nullptr;
}

// The visible items under `item` (itself included) whose `property` reads `value` as text, walking the item
// tree (a repeater's rows are not QObject children of the window).
inline void collectWith(QQuickItem* item, const char* property, const QString& value, std::vector<QQuickItem*>& found)
{
    if (!item->isVisible())
        return;
    if (item->property(property).toString() == value)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectWith(child, property, value, found);
}

// The focus ring `control` draws (a visible FocusRing child), or none.
inline QQuickItem* focusRing(QQuickItem* control)
{
    if (!control)
        return nullptr;
    for (QQuickItem* child : control->childItems())
        if (QString::fromUtf8(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) && child->isVisible())
            return child;
    return nullptr;
}

// The clipping item above `control` that cuts part of its focus ring away (the ring as a user sees it: whole, or
// not), or none. Half a point is allowed for rounding.
inline QQuickItem* ringCutBy(QQuickItem* control)
{
    QQuickItem* ring = focusRing(control);
    if (!ring)
        return nullptr;
    const QRectF drawn = sceneRect(ring);
    for (QQuickItem* above = control->parentItem(); above; above = above->parentItem())
        if (above->clip() && !sceneRect(above).adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
            return above;
    return nullptr;
}

inline std::vector<QQuickItem*> itemsWith(QQuickWindow& window, const char* property, const QString& value)
{
    std::vector<QQuickItem*> found;
    collectWith(window.contentItem(), property, value, found);
    return found;
}

} // namespace QuickPointer

#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

// A QML snippet shown in a window of its own with the application's view engine set up.
struct QuickView {
    QQmlEngine engine;
    QQuickWindow view;
    std::unique_ptr<QObject> root;
    QString error;

    // False (with `error`) when the snippet does not load.
    bool show(const QByteArray& qml, const QVariantMap& properties, QSize size, qreal x = 0)
    {
        ViewEngine::prepare(engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/View.qml")));
        root.reset(component.createWithInitialProperties(properties));
        if (!root) {
            error = component.errorString();
            return false;
        }
        view.resize(size);
        auto* item = qobject_cast<QQuickItem*>(root.get());
        item->setParentItem(view.contentItem());
        item->setX(x);
        view.show();
        QCoreApplication::processEvents();
        return true;
    }
    template <class T = QObject> T* find(const char* name) const
    {
        return QuickPointer::find<T>(view.contentItem(), QLatin1String(name));
    }
};
