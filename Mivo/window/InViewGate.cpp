#include "window/InViewGate.h"

#include <QMetaObject>
#include <QQuickWindow>

namespace {

// Qt's positioners (Column, Row, Flow, Grid) and layouts (ColumnLayout, ...) place their children in their polish
// step; their classes are private, so they are known by name.
bool isA(const QQuickItem& item, const char* className);

bool placesChildren(const QQuickItem& item) { return isA(item, "QQuickBasePositioner") || isA(item, "QQuickLayout"); }

// Lays out the positioners under `item`, the innermost first, then `item`'s own: an outer one reads the sizes
// the inner ones give their children. Hidden branches take no room and are left to the window.
void settle(QQuickItem& item)
{
    if (!item.isVisible())
        return;
    const QList<QQuickItem*> children = item.childItems();
    for (QQuickItem* child : children)
        settle(*child);
    if (placesChildren(item))
        item.ensurePolished();
}

bool isA(const QQuickItem& item, const char* className)
{
    for (const QMetaObject* mo = item.metaObject(); mo; mo = mo->superClass())
        if (qstrcmp(mo->className(), className) == 0)
            return true;
    return false;
}

// What to lay out before deciding: the content of the scroll view the gate is in (what lies outside it is
// anchored and does not move the column), else the whole window.
QQuickItem* layoutRoot(QQuickItem& gate)
{
    for (QQuickItem* item = gate.parentItem(); item; item = item->parentItem())
        if (item->parentItem() && isA(*item->parentItem(), "QQuickFlickable"))
            return item;
    return gate.window() ? gate.window()->contentItem() : nullptr;
}

} // namespace

InViewGate::InViewGate(QQuickItem* parent) : QQuickItem(parent)
{
    // A gate takes no place in its column.
    setVisible(false);
}

InViewGate::~InViewGate() { unwatch(); }

void InViewGate::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    emit wantedChanged();
    reconsider();
}

void InViewGate::setOnlyInView(bool onlyInView)
{
    if (onlyInView == m_onlyInView)
        return;
    m_onlyInView = onlyInView;
    emit onlyInViewChanged();
    reconsider();
}

void InViewGate::componentComplete()
{
    QQuickItem::componentComplete();
    reconsider();
}

void InViewGate::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged || change == ItemSceneChange) {
        unwatch();
        reconsider();
    }
}

void InViewGate::reconsider()
{
    if (m_reached || !m_wanted || !isComponentComplete())
        return;
    if (!m_onlyInView) {
        reach();
        return;
    }
    if (m_watching.empty())
        watch();
    polish();
}

void InViewGate::watch()
{
    QQuickWindow* w = window();
    if (!w || !parentItem())
        return;
    const auto again = [this] { polish(); };
    m_watching.push_back(connect(w, &QQuickWindow::heightChanged, this, again));
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        m_watching.push_back(connect(item, &QQuickItem::yChanged, this, again));
        m_watching.push_back(connect(item, &QQuickItem::heightChanged, this, again));
    }
}

void InViewGate::unwatch()
{
    for (const QMetaObject::Connection& c : m_watching)
        disconnect(c);
    m_watching.clear();
}

void InViewGate::reach()
{
    unwatch();
    m_reached = true;
    emit reachedChanged();
}

bool InViewGate::startsInView(const QQuickItem& column, qreal top)
{
    const QQuickWindow* w = column.window();
    if (!w)
        return false;
    const qreal y = column.mapToScene(QPointF(0, top)).y();
    if (y >= w->height())
        return false;
    for (const QQuickItem* item = column.parentItem(); item; item = item->parentItem())
        if (item->clip() && y >= item->mapToScene(QPointF(0, item->height())).y())
            return false;
    return true;
}

void InViewGate::updatePolish()
{
    QQuickItem* column = parentItem();
    if (m_reached || !m_wanted || !column || !window())
        return;
    if (QQuickItem* root = layoutRoot(*this))
        settle(*root);
    // The section would follow the column's last shown item, one spacing below it.
    bool anyShown = false;
    for (const QQuickItem* child : column->childItems())
        anyShown = anyShown || (child != this && child->isVisible());
    const qreal top = column->height() + (anyShown ? column->property("spacing").toReal() : 0);
    if (startsInView(*column, top))
        reach();
}
