import QtQuick
import Mivo.Ui

// One row of up to three name suggestions; a click picks the name.
Row {
    id: root
    property var items: []
    signal pick(string name)
    spacing: 6
    visible: root.items.length > 0

    component Chip: Rectangle {
        id: chip
        required property string modelData
        signal picked(string name)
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
        TapHandler { onTapped: chip.picked(chip.modelData) }
    }

    Repeater {
        model: root.items.slice(0, 3)
        // A chip only says it was picked; the row passes it on.
        delegate: Chip { onPicked: (name) => root.pick(name) }
    }
}
