pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The expanded island: a column of a clear band as tall as the notch, the chosen pane, the notice row and a
// bottom gap (13 under a notice with a button, else 24), with the header row over it and the resize handle at the
// bottom centre.
Item {
    id: root
    required property IslandState island

    Column {
        id: column
        width: 560
        x: (root.width - width) / 2
        spacing: 0
        Item { width: 1; height: root.island.notchHeight; Accessible.ignored: true }
        IslandPane {
            id: pane
            width: parent.width
            island: root.island
        }
        Item { width: 1; height: 8 }
    }

    NoticeRow {
        id: notice
        x: (root.width - width) / 2
        y: root.island.height - height - bottomGap.height
        width: 560
        height: 36
        island: root.island
        visible: opacity > 0
        opacity: root.island.hasNotice ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Item {
        id: bottomGap
        width: 1
        height: root.island.noticeActionLabel.length > 0 ? 13 : 24
        y: root.island.height - height
    }

    IslandHeader {
        x: (root.width - 560) / 2
        width: 560
        island: root.island
    }

    ResizeHandle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        island: root.island
    }
}
