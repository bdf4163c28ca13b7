#include "ui/KeyboardFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>

namespace {

bool within(const QQuickItem* item, const QQuickItem* ancestor)
{
    for (; item; item = item->parentItem()) {
        if (item == ancestor)
            return true;
    }
    return false;
}

// The item a scrolling list lays its rows on, or null for a list that does not scroll.
QQuickItem* scrolledContent(QQuickItem* list)
{
    if (!list || !list->inherits("QQuickFlickable"))
        return nullptr;
    return list->property("contentItem").value<QQuickItem*>();
}

// Whether `row` is one the scrolling `list` shows now: a view keeps the rows it dropped for reuse as they were,
// out of sight, and they must not take the focus. A list without rows of its own (a Flickable) shows them all.
bool shownIn(QQuickItem* list, QQuickItem* row)
{
    QQuickItem* content = scrolledContent(list);
    if (!content || list->metaObject()->indexOfMethod("itemAt(double,double)") < 0)
        return true;
    QQuickItem* delegate = row;
    while (delegate && delegate->parentItem() != content)
        delegate = delegate->parentItem();
    if (!delegate)
        return true;
    QQuickItem* at = nullptr;
    QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem*, at),
                              Q_ARG(qreal, delegate->x() + delegate->width() / 2),
                              Q_ARG(qreal, delegate->y() + delegate->height() / 2));
    return at == delegate;
}

// One scrolling list's rows in the Tab order, and the focused row in sight. A view makes, drops and reuses its
// rows as it scrolls, and the Tab order is the order of its children, which is the order they were made in: so
// before each Tab or Shift+Tab reaches the window's focused item the children are put in the order they show.
// Thread rule: main thread only; a child of the list, watching the list's window.
class ScrolledList : public QObject {
public:
    static void ensure(QQuickItem* list)
    {
        if (scrolledContent(list) && !of(list))
            new ScrolledList(list);
    }
    static void orderOf(QQuickItem* list)
    {
        if (ScrolledList* own = of(list))
            own->order();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                order();
        }
        return false;
    }

private:
    // The list's own, found by its name (the class has no meta-object of its own to be found by).
    static constexpr const char* kName = "keyboardFocusScrolledList";
    static ScrolledList* of(QQuickItem* list)
    {
        QObject* own = list ? list->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
        return static_cast<ScrolledList*>(own);
    }
    explicit ScrolledList(QQuickItem* list) : QObject(list), m_list(list)
    {
        setObjectName(QLatin1String(kName));
        connect(list, &QQuickItem::windowChanged, this, &ScrolledList::watch);
        watch(list->window());
    }
    void watch(QQuickWindow* window)
    {
        if (m_window) {
            m_window->removeEventFilter(this);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_window = window;
        if (!window)
            return;
        window->installEventFilter(this);
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &ScrolledList::reveal);
    }
    void order() const
    {
        QQuickItem* content = scrolledContent(m_list);
        if (!content)
            return;
        QList<QQuickItem*> rows = content->childItems();
        std::stable_sort(rows.begin(), rows.end(), [](const QQuickItem* a, const QQuickItem* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        for (qsizetype i = 1; i < rows.size(); ++i)
            rows[i]->stackAfter(rows[i - 1]);
    }
    // Scrolls the least that shows the focused item with 12 points of room, when it sits on this list.
    void reveal() const
    {
        QQuickItem* content = scrolledContent(m_list);
        QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
        if (!content || !focused || focused == content || !within(focused, content))
            return;
        const QRectF r = focused->mapRectToItem(content, QRectF(0, 0, focused->width(), focused->height()));
        if (m_list->property("orientation").toInt() == Qt::Horizontal)
            bring("contentX", "originX", "contentWidth", m_list->width(), r.left(), r.right());
        else
            bring("contentY", "originY", "contentHeight", m_list->height(), r.top(), r.bottom());
    }
    // Along one axis: the view's position, where its content starts and how long it is, and the focused span.
    void bring(const char* position, const char* origin, const char* length, qreal view, qreal from, qreal to) const
    {
        constexpr qreal room = 12;
        const qreal at = m_list->property(position).toReal();
        const qreal start = m_list->property(origin).toReal();
        const qreal last = start + std::max<qreal>(0, m_list->property(length).toReal() - view);
        qreal next = at;
        if (from < at + room)
            next = from - room;
        else if (to > at + view - room)
            next = to + room - view;
        next = std::clamp(next, start, std::max(start, last));
        if (next != at)
            m_list->setProperty(position, next);
    }

    QPointer<QQuickItem> m_list;
    QPointer<QQuickWindow> m_window;
};

} // namespace

KeyboardFocusAttached::KeyboardFocusAttached(QObject* parent) : QObject(parent), m_item(qobject_cast<QQuickItem*>(parent))
{
    if (m_item)
        m_item->installEventFilter(this);
}

bool KeyboardFocusAttached::byKeyboard(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

void KeyboardFocusAttached::setList(QQuickItem* list)
{
    if (m_list == list)
        return;
    m_list = list;
    ScrolledList::ensure(list);
    emit listChanged();
}

bool KeyboardFocusAttached::step(bool forward)
{
    ScrolledList::orderOf(m_list);
    // The next stop of the Tab order outside this row: in a row of the same list (the row itself, or a control
    // of its own, whose row takes the focus), or the list has ended.
    for (QQuickItem* at = m_item->nextItemInFocusChain(forward); at && at != m_item; at = at->nextItemInFocusChain(forward)) {
        if (within(at, m_item))
            continue;
        for (QQuickItem* row = at; row; row = row->parentItem()) {
            const auto* other = qobject_cast<KeyboardFocusAttached*>(qmlAttachedPropertiesObject<KeyboardFocus>(row, false));
            if (other && other->m_list == m_list) {
                if (!shownIn(m_list, row))
                    break; // a row the view keeps for reuse: on to the next stop
                row->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
            if (!row->parentItem())
                return false;
        }
    }
    return false;
}

bool KeyboardFocusAttached::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_item)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab onto a row a view keeps out of sight for reuse passes on to the next stop the same way.
        static int passing = 0;
        if (m_list && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && passing < 64 &&
            !shownIn(m_list, m_item)) {
            const bool forward = reason == Qt::TabFocusReason;
            if (QQuickItem* next = m_item->nextItemInFocusChain(forward); next && next != m_item) {
                ++passing;
                next->forceActiveFocus(reason);
                --passing;
                return false;
            }
        }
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
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        const bool across = m_list && (m_list->inherits("QQuickRow") ||
                                       m_list->property("orientation").toInt() == Qt::Horizontal);
        const int back = across ? Qt::Key_Left : Qt::Key_Up;
        const int on = across ? Qt::Key_Right : Qt::Key_Down;
        if (m_list && (key->key() == back || key->key() == on) && held == Qt::NoModifier) {
            // Within a list the arrows are the row's, before any shortcut; at an end they do nothing.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                step(key->key() == on);
            return true;
        }
        const bool menu = (key->key() == Qt::Key_Menu && held == Qt::NoModifier) ||
                          (key->key() == Qt::Key_F10 && held == Qt::ShiftModifier);
        if (menu && isSignalConnected(QMetaMethod::fromSignal(&KeyboardFocusAttached::menuRequested))) {
            event->accept();
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                emit menuRequested();
            return true;
        }
        const bool presses = key->key() == Qt::Key_Space ||
                             (m_returnPresses && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter));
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
