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
        // Qt 6.4's qmllint counts this file's ids as unqualified inside a delegate (the pragma that binds a
        // component to its file, ComponentBehavior: Bound, comes with 6.5); the lines marked read the control's
        // own state, which the delegate always sees.
        delegate: Item {
            id: face
            required property int index
            width: root.size // qmllint disable unqualified
            height: root.size // qmllint disable unqualified
            PersonAvatar {
                email: root.faces[face.index].email || "" // qmllint disable unqualified
                label: root.faces[face.index].name || "" // qmllint disable unqualified
                size: root.size // qmllint disable unqualified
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
        width: root.size // qmllint disable unqualified
        height: root.size // qmllint disable unqualified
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
