import QtQuick
import Mivo.Ui

// The floating bar over a selection in the script editor: highlight, attach a link, attach a file, (in the notes)
// send the selection to the teleprompter, and clear the selection's attachments. Clicking it keeps the editor's
// selection: nothing in it takes the keyboard focus.
FloatingSurface {
    id: root
    property bool offersTeleprompter: false
    // A press on the bar leaves the editor editing (and its selection in place): the application ends editing
    // on a click anywhere else.
    property bool clickAwayExempt: true
    signal highlight()
    signal askForLink()
    signal attachFile()
    signal addToTeleprompter()
    signal clearFormatting()
    radius: 8

    Row {
        padding: 3
        spacing: 2
        FormatButton { symbol: "highlighter"; help: "Highlight"; onClicked: root.highlight() }
        FormatButton { symbol: "link"; help: "Attach link"; onClicked: root.askForLink() }
        FormatButton { symbol: "paperclip"; help: "Attach file"; onClicked: root.attachFile() }
        Rectangle {
            visible: root.offersTeleprompter
            width: 1
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            color: Env.colors.line
        }
        Item {
            id: send
            visible: root.offersTeleprompter
            width: sendRow.implicitWidth + 16
            height: 26
            Accessible.role: Accessible.Button
            Accessible.name: "Add to teleprompter"
            Row {
                id: sendRow
                anchors.centerIn: parent
                spacing: 5
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "text.badge.plus"; pointSize: 12; color: Env.colors.ink }
                Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "Add to teleprompter"; font: Theme.uiFont(12, 500); color: Env.colors.ink }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.addToTeleprompter()
            }
            QuickTip {
                anchors.fill: parent
                text: "Append the selection to the script as its own prompt"
            }
        }
        Rectangle {
            width: 1
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            color: Env.colors.line
        }
        FormatButton { symbol: "xmark"; help: "Clear formatting"; onClicked: root.clearFormatting() }
    }
}
