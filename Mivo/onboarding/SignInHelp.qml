pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// What to do when Google sign-in does not work: the two known causes and a way on without Google.
Rectangle {
    id: root
    signal continueWithout()
    color: Env.colors.surface
    implicitWidth: 330
    implicitHeight: body.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Column {
        id: body
        x: 16
        y: 16
        width: 298
        spacing: 12
        Text { textFormat: Text.PlainText; text: "Can't sign in with Google?"; font: Theme.uiFont(14, 600); color: Env.colors.ink }
        Repeater {
            model: [
                { symbol: "building.2", text: "A work account may block new apps. Ask your admin to allow Mivo." },
                { symbol: "exclamationmark.shield", text: "Google may warn that it's still reviewing Mivo. Choose Advanced, then continue to Mivo." }
            ]
            Row {
                id: reason
                required property var modelData
                spacing: 10
                Item {
                    width: 16
                    height: 16
                    SymbolImage { anchors.centerIn: parent; name: reason.modelData.symbol; pointSize: 12; color: Env.colors.accent }
                }
                Text {
                    textFormat: Text.PlainText
                    width: 298 - 26
                    text: reason.modelData.text
                    wrapMode: Text.Wrap
                    font: Theme.uiFont(12, 400)
                    color: Env.colors.ink
                }
            }
        }
        Item {
            width: parent.width
            height: 5
            Rectangle { y: 2; width: parent.width; height: 1; color: Env.colors.line }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: "You can also go on without it. Alt+C won't make Meet links until you connect Google from Home."
            wrapMode: Text.Wrap
            font: Theme.uiFont(12, 400)
            color: Env.colors.muted
        }
        Item {
            width: parent.width
            height: goOn.height
            SecondaryButton {
                id: goOn
                objectName: "continueWithoutGoogle"
                anchors.right: parent.right
                text: "Continue without Google"
                onClicked: root.continueWithout()
            }
        }
    }
}
