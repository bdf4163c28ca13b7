import QtQuick
import Mivo.Ui

// One permission row: its badge, title (with "Needed" on an essential row not yet allowed), detail line, and
// either "Allowed" or the button of its action.
Rectangle {
    id: root
    required property var row
    signal act(string item)
    height: 46
    radius: 12
    color: Env.colors.surface
    border.width: 1
    border.color: root.row.granted ? Qt.rgba(Env.colors.green.r, Env.colors.green.g, Env.colors.green.b, 0.4) : Env.colors.ring
    Behavior on border.color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.springMs } }
    Accessible.role: Accessible.Grouping
    Accessible.name: root.row.title

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        IconBadge { anchors.verticalCenter: parent.verticalCenter; symbol: root.row.symbol; hue: root.row.hue; size: 32 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Row {
                spacing: 6
                Text { textFormat: Text.PlainText; text: root.row.title; font: Theme.uiFont(13, 600); color: Env.colors.ink }
                Rectangle {
                    visible: root.row.essential && !root.row.granted
                    anchors.verticalCenter: parent.verticalCenter
                    width: needed.implicitWidth + 12
                    height: needed.implicitHeight + 3
                    radius: height / 2
                    color: Env.colors.accentTint
                    Text { id: needed; textFormat: Text.PlainText; anchors.centerIn: parent; text: "Needed"; font: Theme.uiFont(10.5, 600); color: Env.colors.accentInk }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: root.width - 12 - 32 - 12 - 10 - trailing.width - 12
                text: root.row.detail
                elide: Text.ElideRight
                font: Theme.uiFont(11.5, root.row.blocked ? 500 : 400)
                color: root.row.blocked ? Env.colors.accentInk : Env.colors.muted
            }
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: root.row.granted ? allowed.width : button.width
        height: 32
        Row {
            id: allowed
            visible: root.row.granted
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            spacing: 5
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; pointSize: 12; color: Env.colors.green }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: root.row.grantedText; font: Theme.uiFont(12, 600); color: Env.colors.green }
        }
        SecondaryButton {
            id: button
            objectName: "accessAction-" + root.row.id
            visible: !root.row.granted
            anchors.right: parent.right
            text: root.row.actionLabel
            onClicked: root.act(root.row.id)
        }
    }
}
