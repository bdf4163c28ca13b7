import QtQuick
import Mivo.Ui
import Mivo.Window

// The find-a-time sheet over the whole window, on a dim that keeps every click and wheel turn outside the sheet.
// The keyboard stays with the sheet too: it has the focus as it comes up, and a Tab past its last control comes
// back to its first (Shift+Tab before its first to its last) instead of walking the page behind.
FocusScope {
    id: root
    required property SchedulerView view
    focus: true
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.28 }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
    FindTimeSheet {
        id: sheet
        view: root.view
        anchors.centerIn: parent
        height: Math.min(implicitHeight, parent.height - 40)
        clip: true
    }

    FocusKeeper { within: sheet; holds: () => root.view.showFindTime }
    Component.onCompleted: sheet.forceActiveFocus()
}
