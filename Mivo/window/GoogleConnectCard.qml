import QtQuick
import Mivo.Ui
import Mivo.Window
// The rows are plain maps and lists of the window model, and delegates reach the view by its id.
// qmllint disable unqualified property type

// The invitation to connect a Google account while none is signed in; the sentence names the user's own
// shortcuts.
SoftCard {
    id: root
    required property WindowModel model
    radius: 14
    padding: 20
    Row {
        id: row
        width: root.width - 40
        spacing: 14
        IconBadge { symbol: "calendar"; hue: Theme.Blue; size: 36 }
        Column {
            width: row.width - 36 - 14 - button.width - 14
            spacing: 3
            Text { text: "Connect Google Calendar"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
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
            text: "Connect"
            onClicked: root.model.accountClicked()
        }
    }
}
