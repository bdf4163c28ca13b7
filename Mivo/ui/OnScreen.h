#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Whether an item can be seen: `OnScreen.seen` (attached to the item) is true while the item and all its
// ancestors are visible and it sits in a window that is shown and not minimised. An item's own `visible` stays
// true inside a window that is hidden or was never shown, so an endless animation or a repeating timer that runs
// on `visible` alone keeps waking the interface thread for the life of the process; run them on `seen`.
//
// Thread rule: main thread only.
class OnScreenAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool seen READ seen NOTIFY seenChanged)
public:
    explicit OnScreenAttached(QObject* parent);
    [[nodiscard]] bool seen() const { return m_seen; }

signals:
    void seenChanged();

private:
    void follow(QQuickWindow* window);
    void update();
    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    bool m_seen = false;
};

class OnScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached to an item: OnScreen.seen")
    QML_ATTACHED(OnScreenAttached)
public:
    static OnScreenAttached* qmlAttachedProperties(QObject* object) { return new OnScreenAttached(object); }
};
