import QtQuick
import Mivo.Ui
import Mivo.Window

// Asks for the Google permission that lets Google e-mail the invitations.
Rectangle {
    id: root
    required property SchedulerView view
    implicitHeight: Math.max(texts.implicitHeight, button.implicitHeight) + 24
    radius: 10
    color: Env.colors.accentTint

    SymbolImage {
        id: glyph
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "envelope.badge.shield.half.filled"
        pointSize: 14
        color: Env.colors.accentInk
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: button.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text { textFormat: Text.PlainText; text: "Let Google send the invitation"; font: Theme.captionStrong; color: Env.colors.ink }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: "Mivo can add the meeting to your calendar, but needs one more permission to email the people you invite."
            wrapMode: Text.WordWrap
            font: Theme.caption
            color: Env.colors.muted
        }
    }
    PrimaryButton {
        id: button
        objectName: "reconnectButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "Reconnect"
        onClicked: root.view.reconnect()
    }
}
