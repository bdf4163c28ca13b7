import QtQuick
import Mivo.Ui
import Mivo.Files

// A picture or video of the files pane: its thumbnail from the shared cache filling a 1.6 : 1 tile (a symbol until
// there is one; a movie shows its first frame), a play glyph over a video; hovering outlines it, a click opens it.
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
        visible: picture.status !== FilePicture.Ready
        name: root.item.video ? "play.rectangle.fill" : "photo"
        color: Theme.island.muted2
        pointSize: 15
    }
    FilePicture {
        id: picture
        anchors.fill: parent
        thumbnail: true
        fill: true
        radius: 8
        resourceId: root.item.id
        kind: root.item.video ? "video" : "image"
        source: root.item.picture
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
