pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// Who took part in a meeting: the first two people by name as avatar chips (with the e-mail when allowed and
// there are fewer than three), the rest folded into "+N" whose tip names them.
Row {
    id: root
    // [{email, name}] sorted by name.
    property var people: []
    property bool withEmail: false
    spacing: 6
    Repeater {
        model: root.people.slice(0, 2)
        delegate: Rectangle {
            id: chip
            required property var modelData
            readonly property bool showsEmail: root.withEmail && root.people.length < 3 && modelData.email.length > 0
                                               && modelData.email !== modelData.name
            height: 26
            width: chipRow.implicitWidth + 14
            radius: 13
            color: Env.colors.accentTint
            Row {
                id: chipRow
                x: 4
                height: parent.height
                spacing: 6
                PersonAvatar { email: chip.modelData.email; label: chip.modelData.name; size: 18; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.name
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                    color: Env.colors.accentInk
                }
                Text {
                    visible: chip.showsEmail
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.email
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 12
                    color: Env.colors.accentInk
                    opacity: 0.7
                }
            }
            QuickTip { anchors.fill: parent; text: chip.modelData.email }
        }
    }
    Rectangle {
        visible: root.people.length > 2
        height: 26
        width: more.implicitWidth + 16
        radius: 13
        color: Env.colors.accentTint
        Text {
            id: more
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "+" + (root.people.length - 2)
            font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold
            color: Env.colors.accentInk
        }
        QuickTip { anchors.fill: parent; text: root.people.slice(2).map(p => p.name).join(", ") }
    }
}
