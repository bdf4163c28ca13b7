import QtQuick
import Mivo.Ui

// The heading of a day's group (or of the screenshots): the label, the number of items after it, and a hairline.
Item {
    id: root
    property string label
    property string countText
    property bool extraSpace: false
    height: 36 + (root.extraSpace ? 8 : 0)
    Row {
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 8
        Text {
            text: root.label
            textFormat: Text.PlainText
            font: Theme.overline
            color: Env.colors.muted
        }
        Text {
            text: root.countText
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted2
        }
    }
    Rectangle {
        x: 12
        width: parent.width - 24
        height: 1
        anchors.bottom: parent.bottom
        color: Env.colors.line
    }
}
