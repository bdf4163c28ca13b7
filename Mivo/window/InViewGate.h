#pragma once
// Whether a section of a scrolled page has come into view, so that a page does not make, before its first frame,
// a section the frame cannot show. The gate stands for a section that goes at the end of its column (the gate's
// parent item, a Column): `reached` turns true once `wanted` is and the column's end, where the section would
// start, lies above the window's bottom edge and that of every clipping item around it; it then stays true, so a
// section is made once and never dropped for being scrolled away. With `onlyInView` false it follows `wanted`
// (whole-page pictures show everything).
//
// The gate decides in its own polish step, after laying out the positioners of the window's items first (a
// positioner lays out only once in a pass; the window's own polish then finds nothing left to do): before a
// page's first frame nothing is laid out yet and every item stands at the top, so a decision on the positions
// as found would make every section. While not reached, a move or resize of the column or of anything it sits in
// (the page's scrolling too) asks for another polish step.
//
// QML:
//     Loader { active: root.model.recent.count > 0 && recentGate.reached; ... }
//     InViewGate { id: recentGate; wanted: root.model.recent.count > 0 }   // invisible: it takes no place
//
// Thread rule: main thread only.
#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

class InViewGate : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY wantedChanged)
    Q_PROPERTY(bool onlyInView READ onlyInView WRITE setOnlyInView NOTIFY onlyInViewChanged)
    Q_PROPERTY(bool reached READ reached NOTIFY reachedChanged)

public:
    explicit InViewGate(QQuickItem* parent = nullptr);
    ~InViewGate() override;

    [[nodiscard]] bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    [[nodiscard]] bool onlyInView() const { return m_onlyInView; }
    void setOnlyInView(bool onlyInView);
    [[nodiscard]] bool reached() const { return m_reached; }

    // Whether a section starting at `top` of `column` (in its coordinates) would be on the window's screen area
    // (above the bottom edge of the window and of every clipping ancestor) as the items stand now.
    [[nodiscard]] static bool startsInView(const QQuickItem& column, qreal top);

signals:
    void wantedChanged();
    void onlyInViewChanged();
    void reachedChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;

private:
    void reconsider();
    void watch();
    void unwatch();
    void reach();

    bool m_wanted = false;
    bool m_onlyInView = true;
    bool m_reached = false;
    std::vector<QMetaObject::Connection> m_watching;
};
