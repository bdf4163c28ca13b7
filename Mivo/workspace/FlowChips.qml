import QtQuick
import Mivo.Ui

// The list's header and delegates reach this file's objects by id: Qt 6.4's views and Loaders take no bound
// components here.
// qmllint disable unqualified

// One row of up to three name suggestions; a click picks the name.
Row {
    id: root
    property var items: []
    signal pick(string name)
    spacing: 6
    visible: root.items.length > 0

    Repeater {
        model: root.items.slice(0, 3)
        delegate: Rectangle {
            id: chip
            required property string modelData
            width: chipText.implicitWidth + 18
            height: 24
            radius: 12
            color: Env.colors.surface2
            Text {
                id: chipText
                anchors.centerIn: parent
                text: chip.modelData
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.ink
                maximumLineCount: 1
            }
            TapHandler { onTapped: root.pick(chip.modelData) }
        }
    }
}
