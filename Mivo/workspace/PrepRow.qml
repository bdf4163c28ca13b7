import QtQuick
import Mivo.Ui

// One row of the preparation checklist: the badge, the title over its detail, the "ready" check when done, and a
// chevron; the whole row is one button.
Item {
    id: root
    property string symbol
    property int hue: Theme.Blue
    property string title
    property string detail
    property bool done: false
    signal clicked()
    readonly property bool hovering: hover.hovered
    height: 60
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.hovering ? Env.colors.cardHover : Env.colors.card
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Row {
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        IconBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbol
            hue: root.hue
            size: 36
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - badge.width - trail.width - 28
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "prepDetail"
                width: parent.width
                text: root.detail
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                elide: Text.ElideRight
            }
        }
        Row {
            id: trail
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            SymbolImage {
                objectName: "readyCheck"
                visible: root.done
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                pointSize: 15
                color: Env.colors.hueFill(Theme.Green)
                QuickTip { anchors.fill: parent; text: "Ready" }
            }
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                pointSize: 10
                color: Env.colors.muted2
            }
        }
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    Accessible.role: Accessible.Button
    Accessible.name: root.title
}
