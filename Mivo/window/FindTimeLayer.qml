import QtQuick
import Mivo.Window

// The find-a-time sheet over the whole window, on a dim that keeps every click and wheel turn outside the sheet.
Item {
    id: root
    required property SchedulerView view
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.28 }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
    FindTimeSheet {
        view: root.view
        anchors.centerIn: parent
        height: Math.min(implicitHeight, parent.height - 40)
        clip: true
    }
}
