pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window
import Mivo.Recordings

// The five newest recordings in the compact row of the Recordings page (the short day, the title, the length and
// the faces; rename and delete on hover), and the way to all of them.
Column {
    id: root
    required property WindowModel model
    spacing: 6
    Item {
        width: parent.width
        height: 28
        Overline { anchors.verticalCenter: parent.verticalCenter; text: "Recent recordings"; hue: Theme.Slate }
        TertiaryButton {
            anchors.right: parent.right
            anchors.rightMargin: -8
            anchors.verticalCenter: parent.verticalCenter
            text: "All recordings"
            onClicked: root.model.selectSection("recordings")
        }
    }
    Column {
        id: rows
        x: -12
        width: parent.width + 24
        Repeater {
            model: root.model.recent
            delegate: RecordingRow {
                id: row
                required shortDay
                required property bool sample
                width: parent.width
                compact: true
                list: rows
                page: root.model.appModel ? root.model.appModel.recordingsPage : null
                isSample: row.sample
                time: ""
                selected: false
                selectable: false
                item: -1
                onOpened: root.model.openRecording(row.key)
            }
        }
    }
}
