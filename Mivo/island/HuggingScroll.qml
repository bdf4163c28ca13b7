pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// A vertical scroll exactly as tall as its content up to `maxHeight`, with its own thin indicator, that scrolls
// the row whose `scrollId` is `scrollTarget` to the top when the target changes or `scrollNonce` is raised.
Flickable {
    id: root
    property real maxHeight: 200
    property var scrollTarget: undefined
    property int scrollNonce: 0
    default property alias content: holder.data
    readonly property real measured: holder.childrenRect.height
    implicitHeight: measured > 0 ? Math.min(maxHeight, measured) : 0
    height: implicitHeight
    contentWidth: width
    contentHeight: measured
    clip: true
    boundsBehavior: measured > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    interactive: measured > height

    Item { id: holder; width: root.width; height: root.measured }

    // The row's top within the content: the rows may sit in the content's own columns.
    function rowY(id: var): real {
        const found = findRow(holder, id)
        return found ? found.mapToItem(holder, 0, 0).y : -1
    }
    function findRow(item: Item, id: var): Item {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.scrollId !== undefined && child.scrollId === id)
                return child
            const inner = findRow(child, id)
            if (inner)
                return inner
        }
        return null
    }
    function scrollTo(animated: bool) {
        if (root.scrollTarget === undefined)
            return
        const y = rowY(root.scrollTarget)
        if (y < 0)
            return
        const to = Math.max(0, Math.min(y, root.contentHeight - root.height))
        if (animated && !Theme.previewMode) {
            jump.to = to
            jump.restart()
        } else {
            root.contentY = to
        }
    }
    NumberAnimation { id: jump; target: root; property: "contentY"; duration: Theme.islandOpenMs; easing: Theme.islandOpenEasing }
    onScrollTargetChanged: scrollTo(true)
    onScrollNonceChanged: scrollTo(true)
    // On the next turn, once the rows are laid out: straight to the target, without animation.
    Timer { id: firstScroll; interval: 0; onTriggered: root.scrollTo(false) }
    Component.onCompleted: firstScroll.start()

    Rectangle {
        parent: root
        visible: IslandRules.indicatorShown(root.contentHeight, root.height)
        x: root.width - width - 4
        y: IslandRules.indicatorOffset(root.contentY, root.contentHeight, root.height)
        width: 2.5
        height: IslandRules.indicatorLength(root.contentHeight, root.height)
        radius: 1.25
        color: Env.dark ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(0, 0, 0, 0.22)
        Behavior on y { enabled: !Theme.previewMode; NumberAnimation { duration: 80 } }
    }
}
