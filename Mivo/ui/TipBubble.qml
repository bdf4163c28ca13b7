import QtQuick
import Mivo.Ui

// The tip bubble: text (at most two lines in a box of at most 240) and an optional shortcut chip on a dark
// rounded fill with a hairline border and a soft shadow, inside a clear 10-point margin. Shows by springing out
// of the anchor's side (scale 0.94 → 1, 3 points closer → in place, transparent → opaque); hides over 0.09 s.
// Under reduced motion it only fades. Always dark.
Item {
    id: root
    required property TipState tip
    readonly property size bubble: tip.bubbleSize
    readonly property bool reduce: Theme.reduceMotion
    implicitWidth: bubble.width + 20
    implicitHeight: bubble.height + 20

    Item {
        id: body
        x: 10
        y: 10 + (root.tip.shown || root.reduce ? 0 : (root.tip.below ? -3 : 3))
        width: root.bubble.width
        height: root.bubble.height
        opacity: root.tip.shown ? 1 : 0
        scale: root.tip.shown || root.reduce ? 1 : 0.94
        transformOrigin: root.tip.below ? Item.Top : Item.Bottom

        Behavior on opacity { NumberAnimation { duration: root.tip.shown ? Theme.tipMs : 90; easing: root.tip.shown ? Theme.tipEasing : Theme.easeInEasing } }
        Behavior on scale { NumberAnimation { duration: root.tip.shown ? Theme.tipMs : 90; easing: root.tip.shown ? Theme.tipEasing : Theme.easeInEasing } }
        Behavior on y { NumberAnimation { duration: root.tip.shown ? Theme.tipMs : 90; easing: root.tip.shown ? Theme.tipEasing : Theme.easeInEasing } }

        BoxShadow {
            anchors.fill: fill
            anchors.margins: -extent
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.16)
            blur: 6
            offsetY: 2
        }
        Rectangle {
            id: fill
            anchors.fill: parent
            radius: 7
            color: Qt.rgba(0.12, 0.12, 0.12, 0.96)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.tip.textWidth
                text: root.tip.text
                textFormat: Text.PlainText
                font: Theme.uiFont(11.5, 500)
                color: "white"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle {
                visible: root.tip.shortcut.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: chip.implicitWidth + 10
                height: 16
                radius: 4
                color: Qt.rgba(1, 1, 1, 0.13)
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: root.tip.shortcut
                    textFormat: Text.PlainText
                    font: Theme.uiFont(10.5, 600)
                    color: Qt.rgba(1, 1, 1, 0.72)
                }
            }
        }
    }
}
