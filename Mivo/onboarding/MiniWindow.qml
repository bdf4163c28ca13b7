pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A miniature window drawn with plain shapes, light or dark, for the appearance card's thumbnails.
Item {
    id: root
    property bool dark: false
    readonly property color contentBg: dark ? "#1C1C1E" : "#FFFFFF"
    readonly property color sidebarBg: dark ? "#202022" : "#F9F9FA"
    readonly property color selectedRow: dark ? "#323235" : "#EEEEF0"
    readonly property color searchField: dark ? "#2C2C2F" : "#F2F2F4"
    readonly property color ink: dark ? "#F2F2F4" : "#1C1C1E"
    readonly property color mutedInk: dark ? "#6E6E75" : "#A1A1A8"
    readonly property color faint: dark ? "#3A3A3D" : "#E6E6E9"
    readonly property color separator: dark ? "#333336" : "#EDEDF0"
    readonly property color accentFill: dark ? "#5B8EF5" : "#4B84F3"

    Rectangle {
        id: sidebar
        width: 46
        height: root.height
        color: root.sidebarBg
        Column {
            x: 7
            y: 7
            width: 32
            spacing: 5
            // The window's own menu row (its menus' names as short bars), as this desktop's windows have it.
            Row {
                spacing: 2.5
                height: 4.5
                Repeater {
                    model: [7, 5, 8]
                    Rectangle {
                        required property int modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: modelData
                        height: 2.5
                        radius: 1.25
                        color: root.mutedInk
                    }
                }
            }
            Item { width: 1; height: 0 }
            Rectangle { width: 9; height: 9; radius: 2.5; color: "#33B7FE" }
            Item { width: 1; height: -2 }
            Rectangle {
                width: 32
                height: 9
                radius: 3
                color: root.selectedRow
                Rectangle { x: 4; anchors.verticalCenter: parent.verticalCenter; width: 22; height: 3; radius: 1.5; color: root.mutedInk }
            }
            Repeater {
                model: [18, 24, 16]
                Item {
                    required property int modelData
                    width: 32
                    height: 3
                    Rectangle { x: 4; width: parent.modelData; height: 3; radius: 1.5; color: root.faint }
                }
            }
        }
    }
    Rectangle {
        x: sidebar.width
        width: root.width - sidebar.width
        height: root.height
        color: root.contentBg
        Column {
            x: 9
            y: 9
            width: parent.width - 18
            spacing: 0
            Item {
                width: parent.width
                height: 8
                Column {
                    spacing: 3
                    Rectangle { width: 46; height: 5; radius: 2.5; color: root.ink; opacity: 0.9 }
                    Rectangle { width: 30; height: 3; radius: 1.5; color: root.mutedInk }
                }
                Rectangle { anchors.right: parent.right; width: 22; height: 7; radius: 3.5; color: root.accentFill }
            }
            Item { width: 1; height: 9 }
            Rectangle {
                width: parent.width
                height: 12
                radius: 4
                color: root.searchField
                Rectangle { x: 5; anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: "transparent"; border.width: 1; border.color: root.mutedInk }
            }
            Item { width: 1; height: 8 }
            Repeater {
                model: [40, 32, 44]
                Item {
                    id: listRow
                    required property int modelData
                    width: parent.width
                    height: 11
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Rectangle { width: 10; height: 3; radius: 1.5; color: root.mutedInk }
                        Rectangle { width: listRow.modelData; height: 3; radius: 1.5; color: root.ink; opacity: 0.7 }
                    }
                    Rectangle { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; width: 8; height: 3; radius: 1.5; color: root.faint }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: root.separator }
                }
            }
        }
    }
}
