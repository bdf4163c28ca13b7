import QtQuick
import Mivo.Ui

// A picture or video of the files pane: its picture filling a 1.6 : 1 tile (a symbol until there is one), a play
// glyph over a video; hovering outlines it, a click opens it.
Rectangle {
    id: root
    required property var item
    readonly property bool hovering: hover.hovered
    signal opened()
    width: parent ? parent.width : 0
    height: width / 1.6
    radius: 8
    color: Theme.island.surface2
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: item.tip

    SymbolImage {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        name: root.item.video ? "play.rectangle.fill" : "photo"
        color: Theme.island.muted2
        pointSize: 15
    }
    Image {
        id: picture
        anchors.fill: parent
        source: root.item.picture
        fillMode: Image.PreserveAspectCrop
        asynchronous: !Theme.previewMode
        sourceSize.width: 320
        sourceSize.height: 320
    }
    SymbolImage {
        anchors.centerIn: parent
        visible: root.item.video
        name: "play.circle.fill"
        color: Qt.rgba(1, 1, 1, 0.9)
        pointSize: 18
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: root.hovering ? Qt.rgba(Theme.island.ink.r, Theme.island.ink.g, Theme.island.ink.b, 0.35) : Theme.island.line
        Behavior on border.color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.opened() }
    QuickTip { anchors.fill: parent; text: root.item.tip }
}
