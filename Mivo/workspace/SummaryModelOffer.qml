import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The summaries model as the Summary tab offers it while summaries cannot be written: its name and state, and
// the button that starts its download.
Rectangle {
    id: root
    required property WorkspacePage page
    radius: 12
    color: Env.colors.card
    implicitHeight: 64
    Row {
        x: 16
        width: parent.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        IconBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            symbol: "sparkles"
            hue: Theme.Teal
            size: 32
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - badge.width - get.width - 24
            spacing: 2
            Text {
                text: "Summaries"
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
            }
            Text {
                width: parent.width
                text: root.page.summaryModelLine
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                elide: Text.ElideRight
            }
        }
        SecondaryButton {
            id: get
            objectName: "getSummariesModel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Download"
            symbol: "arrow.down.circle"
            onClicked: root.page.downloadSummariesModel()
        }
    }
}
