import QtQuick
import QtQuick.Controls
import Mivo.Ui

// The frame of a section page: the title, an optional subtitle and trailing header view, then the content, in
// the readable column; scrolled, except in whole-page pictures (Env.unscrolled), which lay out at full height.
Item {
    id: root
    property string title
    property string subtitle
    // The view at the header's end (the page's actions, a picker): made with the page, at its implicit size.
    property alias trailing: trail.data
    property real paneWidth: width
    default property alias content: body.data
    readonly property real contentHeight: inner.implicitHeight
    // The width the trailing view may take: the titles keep their natural width first (the subtitle at most
    // 380), then 12 points of space.
    readonly property real trailingRoom: Math.max(0, stack.width - 12 - Math.max(titleText.implicitWidth, Math.min(subtitleText.implicitWidth, 380)))
    implicitHeight: Env.unscrolled ? inner.implicitHeight : 400

    // The keyboard focus moving onto a view of the page above or below what shows (Tab, Shift+Tab) scrolls the
    // least that brings it into sight, with 12 points of room; a view already in sight does not move the page.
    function reveal(item) {
        let within = item
        while (within && within !== flick.contentItem)
            within = within.parent
        if (!within)
            return
        const room = 12
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        const lowest = Math.max(0, flick.contentHeight - flick.height)
        if (r.y < flick.contentY + room)
            flick.contentY = Math.max(0, r.y - room)
        else if (r.y + r.height > flick.contentY + flick.height - room)
            flick.contentY = Math.min(lowest, r.y + r.height + room - flick.height)
    }
    Connections {
        target: root.Window.window
        enabled: !Env.unscrolled
        function onActiveFocusItemChanged() {
            if (root.Window.activeFocusItem)
                root.reveal(root.Window.activeFocusItem)
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: inner.implicitHeight
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled }
        PageColumn {
            id: inner
            width: flick.width
            paneWidth: root.paneWidth
            implicitHeight: stack.implicitHeight + 36 + 56
            Column {
                id: stack
                y: 36
                width: parent.width
                Item {
                    width: parent.width
                    height: header.height + 32
                    Row {
                        id: header
                        width: parent.width
                        spacing: 12
                        Column {
                            id: titles
                            spacing: 6
                            width: parent.width - (trail.view ? trail.view.implicitWidth + 12 : 0)
                            Text {
                                id: titleText
                                text: root.title
                                textFormat: Text.PlainText
                                font: Theme.title
                                color: Env.colors.ink
                                width: parent.width
                                elide: Text.ElideRight
                            }
                            Text {
                                id: subtitleText
                                visible: root.subtitle.length > 0
                                text: root.subtitle
                                textFormat: Text.PlainText
                                font: Theme.body
                                color: Env.colors.muted
                                width: Math.min(parent.width, 380)
                                wrapMode: Text.Wrap
                            }
                        }
                        Item {
                            id: trail
                            readonly property Item view: children.length > 0 ? children[0] : null
                            width: view ? view.implicitWidth : 0
                            height: view ? view.implicitHeight : 0
                        }
                    }
                }
                Column {
                    id: body
                    width: parent.width
                    spacing: 44
                }
            }
        }
    }
}
