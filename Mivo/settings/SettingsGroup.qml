import QtQuick
import Mivo.Ui

// A titled group of settings rows: the header (an optional badge, the title, an optional note right after it)
// and, 12 points below, the rows on a soft card padded 20 left and right and 6 top and bottom.
Column {
    id: root
    property string title
    property string note
    property string icon
    property int hue: Theme.Blue
    default property alias rows: list.data
    spacing: 12

    Row {
        spacing: 10
        IconBadge { visible: root.icon.length > 0; anchors.verticalCenter: parent.verticalCenter; symbol: root.icon; hue: root.hue; size: 26 }
        Text { anchors.verticalCenter: parent.verticalCenter; text: root.title; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
        Text {
            visible: root.note.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.note
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted2
        }
    }
    SoftCard {
        width: root.width
        height: list.implicitHeight + 12
        radius: 14
        fill: Env.colors.card
        Column {
            id: list
            x: 20
            y: 6
            width: root.width - 40
        }
    }
}
