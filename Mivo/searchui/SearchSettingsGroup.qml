import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The "Search" block of the settings page: how the index stands, with "Update now", "Try again" or the
// progress of a running update and "Cancel". Leaving the page stops a running index update.
Column {
    id: root
    required property SearchHost host
    spacing: 10
    SearchSettingsState { id: state; host: root.host }
    Component.onDestruction: state.left()

    Row {
        spacing: 10
        IconBadge { symbol: "magnifyingglass"; hue: Theme.Orange; size: 24; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Search"
            font: Theme.bodyStrong
            color: Env.colors.ink
        }
        KeyCap { shortcut: "Ctrl+K"; anchors.verticalCenter: parent.verticalCenter }
    }
    Rectangle {
        width: parent.width
        height: line.implicitHeight + 28
        radius: 12
        color: Env.colors.card
        border.width: 1
        border.color: Env.colors.ring
        Item {
            id: line
            x: 16
            y: 14
            width: parent.width - 32
            implicitHeight: Math.max(texts.implicitHeight, controls.height)
            Column {
                id: texts
                width: parent.width - controls.width - 12
                spacing: 2
                Text { textFormat: Text.PlainText; text: "Search index"; font: Theme.body; color: Env.colors.ink }
                Text {
                    objectName: "searchIndexDetail"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: state.detail
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: state.warning ? Env.colors.amber : Env.colors.muted
                }
            }
            Row {
                id: controls
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item {
                    visible: state.control === "progress" && state.hasFraction
                    width: 90; height: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { anchors.fill: parent; radius: 2; color: Env.colors.surface3 }
                    Rectangle { height: 4; radius: 2; width: 90 * state.fraction; color: Env.colors.accent }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: state.control === "progress" && state.hasFraction
                    anchors.verticalCenter: parent.verticalCenter
                    text: state.percent
                    font: Theme.captionStrong
                    color: Env.colors.muted
                }
                Spinner { visible: state.control === "progress" && !state.hasFraction; anchors.verticalCenter: parent.verticalCenter }
                TertiaryButton { visible: state.control === "progress"; text: "Cancel"; onClicked: state.act() }
                SecondaryButton {
                    visible: state.control !== "progress"
                    enabled: state.buttonEnabled
                    text: state.control === "retry" ? "Try again" : "Update now"
                    onClicked: state.act()
                }
            }
        }
    }
}
