pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The transcript's language in the list's header: a menu that redoes the transcript in another language from the
// recording (after a confirmation with the time it takes), the running redo's progress with Stop, or the language
// alone when there is no recording to listen to again.
Item {
    id: root
    required property RecordingTab tab
    readonly property string mode: root.tab.languageMode
    property string asking: ""
    visible: root.mode.length > 0
    implicitWidth: root.mode === "progress" ? progress.implicitWidth : chip.implicitWidth
    implicitHeight: 24

    component Chip: Rectangle {
        id: chipItem
        property string label
        property bool chevron: false
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: 24
        radius: 12
        color: Env.colors.surface2
        Row {
            id: chipRow
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "globe"; pointSize: 11; color: Env.colors.muted }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chipItem.label
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
            }
            SymbolImage {
                visible: chipItem.chevron
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                pointSize: 8
                color: Env.colors.muted
            }
        }
    }

    Chip {
        id: chip
        objectName: "languageChip"
        visible: root.mode === "menu" || root.mode === "label"
        label: root.tab.languageLabel
        chevron: root.mode === "menu"
        TapHandler {
            enabled: root.mode === "menu"
            onTapped: menu.popup(chip, 0, chip.height + 4)
        }
        QuickTip {
            anchors.fill: parent
            enabled: root.mode === "menu"
            text: "The transcript's language. Redo it in another from the recording"
        }
    }

    Row {
        id: progress
        objectName: "redoProgress"
        visible: root.mode === "progress"
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 6
            radius: 3
            color: Env.colors.surface3
            Rectangle {
                width: root.tab.redoDone >= 1 ? 60 : Math.max(root.tab.redoDone * 60, 6)
                height: 6
                radius: 3
                color: Env.colors.accent
                Behavior on width { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.tab.redoLine
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted
        }
        TertiaryButton {
            anchors.verticalCenter: parent.verticalCenter
            text: "Stop"
            onClicked: root.tab.stopRedo()
        }
    }

    Menu {
        id: menu
        MenuItem { text: "Redo the transcript in"; enabled: false }
        Instantiator {
            model: root.tab.pinnedLanguages
            delegate: MenuItem {
                required property var modelData
                text: modelData.name
                enabled: !modelData.disabled && root.tab.redoBlocker.length === 0
                onTriggered: root.asking = modelData.code
            }
            onObjectAdded: (index, object) => menu.insertItem(1 + index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        Menu {
            id: more
            title: "More languages"
            enabled: root.tab.redoBlocker.length === 0
            Instantiator {
                model: root.tab.otherLanguages
                delegate: MenuItem {
                    required property var modelData
                    text: modelData.name
                    enabled: !modelData.disabled
                    onTriggered: root.asking = modelData.code
                }
                onObjectAdded: (index, object) => more.insertItem(index, object)
                onObjectRemoved: (index, object) => more.removeItem(object)
            }
        }
        MenuSeparator { visible: root.tab.redoBlocker.length > 0 }
        MenuItem {
            visible: root.tab.redoBlocker.length > 0
            height: visible ? implicitHeight : 0
            text: root.tab.redoBlocker
            enabled: false
        }
        MenuItem {
            visible: root.tab.offersWhisper
            height: visible ? implicitHeight : 0
            text: "Get More accurate transcripts · 1.6 GB"
            onTriggered: root.tab.requestWhisper()
        }
    }

    Popup {
        id: confirm
        objectName: "redoConfirmation"
        parent: Overlay.overlay
        modal: true
        focus: true
        anchors.centerIn: Overlay.overlay
        width: 360
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }
        onClosed: root.asking = ""
        background: Rectangle {
            radius: 12
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
        }
        contentItem: Column {
            spacing: 8
            Text {
                width: confirm.availableWidth
                text: root.tab.redoTitle(root.asking)
                textFormat: Text.PlainText
                font: Theme.heading
                color: Env.colors.ink
                wrapMode: Text.WordWrap
            }
            Text {
                width: confirm.availableWidth
                text: root.tab.redoMessage()
                textFormat: Text.PlainText
                font: Theme.body
                color: Env.colors.muted
                wrapMode: Text.WordWrap
            }
            Item { width: 1; height: 8 }
            Row {
                anchors.right: parent.right
                spacing: 8
                SecondaryButton {
                    text: "Cancel"
                    onClicked: confirm.close()
                }
                PrimaryButton {
                    objectName: "redoButton"
                    text: root.tab.redoAction(root.asking)
                    onClicked: {
                        const code = root.asking
                        confirm.close()
                        root.tab.redo(code)
                    }
                }
            }
        }
    }
    onAskingChanged: if (root.asking.length > 0) confirm.open()
}
