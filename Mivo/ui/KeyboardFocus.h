#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keyboard use of the shared controls: a control that writes `KeyboardFocus.shown` (attached to itself) learns
// whether it holds the active focus because the keyboard moved it there (Tab, Shift+Tab or a shortcut), which is
// when a focus ring is drawn; a click or focus given by code draws none. `activated` reports Space, Return or
// Enter pressed on the focused control (the key is taken, so nothing behind it sees it); a control that writes
// `KeyboardFocus.returnPresses: false` takes Space only and leaves Return and Enter to the items around it. Leaving the window and
// coming back keeps the ring as it was, as the desktop's own controls do.
//
// Rows of one list write `KeyboardFocus.list` (the item holding them, the same for each): Up and Down then move
// to the row before or after in the Tab order (Left and Right in a list laid out across: a horizontal ListView
// or a Row), stepping over the row's own inner controls and stopping at the list's ends. `menuRequested`
// reports the Menu key or Shift+F10, which open a row's context menu. A list that scrolls (a ListView or a Flickable named as the list) keeps its rows in the Tab order
// in the order they show, however its rows were made or reused, and scrolls the focused row into sight.
//
// Thread rule: main thread only; it watches the focus and key events its item receives.
class KeyboardFocusAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(bool returnPresses MEMBER m_returnPresses NOTIFY returnPressesChanged)
public:
    explicit KeyboardFocusAttached(QObject* parent);
    [[nodiscard]] bool shown() const { return m_shown; }
    // Whether a focus change for `reason` came from the keyboard.
    [[nodiscard]] static bool byKeyboard(Qt::FocusReason reason);
    [[nodiscard]] QQuickItem* list() const { return m_list; }
    void setList(QQuickItem* list);

signals:
    void shownChanged();
    void activated();
    void listChanged();
    void menuRequested();
    void returnPressesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setShown(bool shown);
    // Gives the keyboard to the row before or after this one in its list; false at the list's end.
    bool step(bool forward);
    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_list;
    bool m_fromKeyboard = false;
    bool m_shown = false;
    bool m_returnPresses = true;
};

class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached to a control: KeyboardFocus.shown")
    QML_ATTACHED(KeyboardFocusAttached)
public:
    static KeyboardFocusAttached* qmlAttachedProperties(QObject* object) { return new KeyboardFocusAttached(object); }
};
