import QtQuick
import Mivo.Ui
import Mivo.Window

// The invitation to connect a Google account while none is signed in; the sentence names the user's own
// shortcuts. While a sign-in runs the button says it goes on in the browser (a second press changes nothing).
SoftCard {
    id: root
    required property WindowModel model
    readonly property bool signingIn: root.model.account.signingIn
    radius: 14
    padding: 20
    Row {
        id: row
        width: root.width - 40
        spacing: 14
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            radius: 17
            color: "white"
            border.width: 1
            border.color: Env.colors.ring
            GoogleGlyph { anchors.centerIn: parent; size: 16 }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 34 - 14 - button.width - 14
            spacing: 3
            Text { text: "Connect Google"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
            Text {
                width: parent.width
                text: root.model.googleCardText
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
            }
        }
        PrimaryButton {
            id: button
            anchors.verticalCenter: parent.verticalCenter
            text: root.signingIn ? "Finish in your browser\u2026" : "Continue with Google"
            onClicked: root.model.accountClicked()
        }
    }
}
