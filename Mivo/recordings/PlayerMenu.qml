import QtQuick
import Mivo.Ui
import Mivo.Recordings

// The options menu in the player's corner: an ellipsis in a dark circle; its one entry shows the movie selected
// in the file manager.
Item {
    id: root
    required property RecordingActions actions
    implicitWidth: 28
    implicitHeight: 28
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Video options"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    SymbolImage {
        anchors.centerIn: parent
        name: "ellipsis"
        pointSize: 13
        color: "white"
    }
    QuickTip {
        anchors.fill: parent
        text: "Video options"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: menu.popup(root, 0, root.height + 4)
    }
    PlayerPopupMenu {
        id: menu
        entries: [{ text: "Show in " + DesktopText.filesApp, symbol: "folder" }]
        onChosen: root.actions.showInFiles()
    }
}
