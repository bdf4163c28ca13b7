import QtQuick
import Mivo.Ui
import Mivo.Window

// The on-device models still to get, each with what it is for; Hide puts away the ones listed now.
SoftCard {
    id: root
    required property WindowModel model
    radius: 14
    padding: 20
    Column {
        width: root.width - 40
        spacing: 14
        Item {
            width: parent.width
            height: Math.max(header.implicitHeight, hide.height)
            Column {
                id: header
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - hide.width - 12
                spacing: 3
                Text { text: "Getting started"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
                Text {
                    width: parent.width
                    text: "What each one is for. They run on " + DesktopText.thisComputer + " and never download during a call."
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
            TertiaryButton {
                id: hide
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Hide"
                onClicked: root.model.hideGettingStarted()
                QuickTip { anchors.fill: parent; text: "Hide for now. Settings \u2192 Meetings lists every model." }
            }
        }
        ModelList { width: parent.width; windowModel: root.model; rows: root.model.gettingStarted }
    }
}
