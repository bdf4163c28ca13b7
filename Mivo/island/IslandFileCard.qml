import QtQuick
import Mivo.Ui

// A document or link of the files pane: its badge, its name (cut in the middle) and its kind or host, 36 points
// tall; hovering lightens it, a click opens it, and dragging it out carries the file or the link.
Rectangle {
    id: root
    required property var item
    // The setup tour points at the sample's proposal.
    Item { anchors.fill: parent; objectName: String(root.item.name).endsWith("proposal") ? "tour:notchProposal" : "" }
    readonly property bool hovering: hover.hovered
    signal opened()
    width: parent ? parent.width : 0
    height: 36
    radius: 8
    color: hovering ? Theme.island.control : Theme.island.surface2
    border.color: Theme.island.line
    border.width: 1
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    Accessible.role: Accessible.Button
    Accessible.name: item.tip

    Rectangle {
        id: badge
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 5
        color: Theme.island.control
        SymbolImage {
            anchors.centerIn: parent
            name: root.item.link ? "link" : "doc.fill"
            color: root.item.link ? Theme.island.link : Theme.island.muted
            pointSize: 11.5
        }
    }
    Text {
        id: label
        textFormat: Text.PlainText
        visible: text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.item.kindLabel
        font: Theme.uiFont(10.5, 500)
        color: Theme.island.muted2
    }
    Text {
        textFormat: Text.PlainText
        anchors.left: badge.right
        anchors.leftMargin: 8
        anchors.right: label.visible ? label.left : parent.right
        anchors.rightMargin: label.visible ? 4 : 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.item.name
        elide: Text.ElideMiddle
        maximumLineCount: 1
        font: Theme.uiFont(12, 500)
        color: Theme.island.ink
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.opened() }
    IslandDragOut { anchors.fill: parent; address: root.item.address }
    QuickTip { anchors.fill: parent; text: root.item.tip }
}
