pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// Overlapping avatars (30 % of the diameter), at most `max` faces, then a disc counting the rest. `faces` is a
// list of {email, name}. Each disc is parted from the one before by a 2-point surface ring.
Row {
    id: root
    property var faces: []
    property real size: 24
    property int max: 3
    readonly property int shown: Math.min(faces.length, Math.max(0, max))
    spacing: size * -0.3

    Repeater {
        model: root.shown
        delegate: Item {
            id: face
            required property int index
            width: root.size
            height: root.size
            PersonAvatar {
                email: root.faces[face.index].email || ""
                label: root.faces[face.index].name || ""
                size: root.size
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Env.colors.surface
            }
        }
    }
    Rectangle {
        visible: root.faces.length > root.max
        width: root.size
        height: root.size
        radius: width / 2
        color: Env.colors.surface2
        border.width: 2
        border.color: Env.colors.surface
        Text {
            anchors.centerIn: parent
            text: "+" + (root.faces.length - Math.max(0, root.max))
            textFormat: Text.PlainText
            font: Theme.uiFont(root.size * 0.38, 600)
            color: Env.colors.muted
        }
    }
}
