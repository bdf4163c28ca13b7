pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The search panel's footer: the status of search on the left (with "Settings" after a failure and "Turn on
// smart search" for word search), the key hints for the current entry on the right.
Rectangle {
    id: root
    required property SearchPanelModel panel
    readonly property var status: panel.status
    color: Qt.rgba(Env.colors.card.r, Env.colors.card.g, Env.colors.card.b, 0.6)
    // The footer's bottom corners follow the panel's.
    radius: 18
    Rectangle { width: parent.width; height: parent.height / 2; color: parent.color }

    Row {
        objectName: "searchStatus"
        x: 16
        height: parent.height
        spacing: 6
        SymbolImage {
            visible: root.status.kind === "error"
            name: "exclamationmark.circle"
            color: Env.colors.amber
            pointSize: 13
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            visible: root.status.kind === "download"
            width: 60; height: 4
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { anchors.fill: parent; radius: 2; color: Env.colors.surface3 }
            Rectangle { height: 4; radius: 2; width: 60 * root.status.fraction; color: Env.colors.accent }
        }
        Spinner { visible: root.status.kind === "reading"; size: 10; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "searchStatusText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.status.text
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted
        }
        Text {
            textFormat: Text.PlainText
            visible: root.status.kind === "error" || root.status.kind === "words"
            anchors.verticalCenter: parent.verticalCenter
            text: root.status.kind === "error" ? "Settings" : "Turn on smart search"
            font: Theme.caption
            color: Env.colors.accentInk
            Accessible.role: Accessible.Button
            MouseArea {
                anchors.fill: parent
                onClicked: root.status.kind === "error" ? root.panel.openSettings() : root.panel.acceptOffer()
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        height: parent.height
        spacing: 12
        Repeater {
            model: root.panel.hints
            delegate: Row {
                id: hintRow
                required property var modelData
                spacing: 5
                anchors.verticalCenter: parent.verticalCenter
                KeyCap { shortcut: hintRow.modelData.key; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: hintRow.modelData.label
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
        }
    }
}
