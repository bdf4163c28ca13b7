#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keyboard use of the shared controls: a control that writes `KeyboardFocus.shown` (attached to itself) learns
// whether it holds the active focus because the keyboard moved it there (Tab, Shift+Tab or a shortcut), which is
// when a focus ring is drawn; a click or focus given by code draws none. `activated` reports Space, Return or
// Enter pressed on the focused control (the key is taken, so nothing behind it sees it). Leaving the window and
// coming back keeps the ring as it was, as the desktop's own controls do.
//
// Thread rule: main thread only; it watches the focus and key events its item receives.
class KeyboardFocusAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit KeyboardFocusAttached(QObject* parent);
    [[nodiscard]] bool shown() const { return m_shown; }
    // Whether a focus change for `reason` came from the keyboard.
    [[nodiscard]] static bool byKeyboard(Qt::FocusReason reason);

signals:
    void shownChanged();
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setShown(bool shown);
    QPointer<QQuickItem> m_item;
    bool m_fromKeyboard = false;
    bool m_shown = false;
};

class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached to a control: KeyboardFocus.shown")
    QML_ATTACHED(KeyboardFocusAttached)
public:
    static KeyboardFocusAttached* qmlAttachedProperties(QObject* object) { return new KeyboardFocusAttached(object); }
};
