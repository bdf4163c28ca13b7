pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Workspace

// A titled list of bullets of the history card; nothing at all without lines.
Column {
    id: root
    property string title
    property var lines: []
    visible: lines.length > 0
    spacing: 4
    Text {
        text: root.title
        textFormat: Text.PlainText
        font: Theme.captionStrong
        color: Env.colors.muted2
    }
    Repeater {
        model: root.lines
        delegate: Bullet {
            required property string modelData
            width: root.width
            text: modelData
        }
    }
}
