import QtQuick
import QtQuick.Controls
import Mivo.Ui

// The scroll container of a workspace tab: the content in the page column, 36 points below the tab bar and 56
// above the end. `scrollTarget` names the `objectName` of a view inside the content to bring to the top (once
// when shown, then at each change to another name); whole-page pictures (Env.unscrolled) lay out unscrolled.
Item {
    id: root
    property string scrollTarget
    property real paneWidth: width
    default property alias content: column.data
    readonly property real contentHeight: inner.implicitHeight

    Flickable {
        id: flick
        objectName: "tabScroll"
        anchors.fill: parent
        contentHeight: inner.implicitHeight
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled }
        PageColumn {
            id: inner
            width: flick.width
            paneWidth: root.paneWidth
            implicitHeight: column.implicitHeight + 36 + 56
            Column {
                id: column
                y: 36
                width: parent.width
            }
        }
        NumberAnimation on contentY {
            id: glide
            running: false
            duration: 420
            easing.type: Easing.OutCubic
        }
    }

    property string scrolledTo: ""
    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = find(item.children[i], name)
            if (hit)
                return hit
        }
        return null
    }
    function scrollToTarget() {
        if (Env.unscrolled || scrollTarget.length === 0 || scrollTarget === scrolledTo)
            return
        const target = find(column, scrollTarget)
        if (!target)
            return
        scrolledTo = scrollTarget
        const y = target.mapToItem(inner, 0, 0).y
        glide.to = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
        glide.restart()
    }
    onScrollTargetChanged: {
        if (scrollTarget.length === 0)
            return
        scrolledTo = ""
        later.restart()
    }
    Component.onCompleted: later.restart()
    // Once the content is laid out.
    Timer {
        id: later
        interval: 0
        onTriggered: root.scrollToTarget()
    }
}
