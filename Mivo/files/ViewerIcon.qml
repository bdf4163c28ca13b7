import QtQuick
import Mivo.Ui

// The viewer's round icon buttons: the symbol at 40 % of `size`, semibold white, on a white circle at 12 %
// (22 % under the pointer). Its spoken label is the help text up to " (".
Item {
    id: root
    property string symbol
    property string help
    property real size: 44
    signal clicked()
    width: size
    height: size
    Accessible.role: Accessible.Button
    Accessible.name: help.indexOf(" (") >= 0 ? help.substring(0, help.indexOf(" (")) : help
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, mouse.containsMouse ? 0.22 : 0.12)
        Behavior on color { ColorAnimation { duration: Theme.fadeMs } }
    }
    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pointSize: root.size * 0.4
        color: "white"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    QuickTip { anchors.fill: parent; text: root.help }
}
