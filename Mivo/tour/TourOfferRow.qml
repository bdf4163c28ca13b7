import QtQuick
import Mivo.Ui

// Home's offer of the tour after the user skipped it: "Start" replays the tour, the cross stops offering it.
Rectangle {
    id: root
    signal start()
    signal dismiss()
    objectName: "tourOffer"
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: Env.colors.surface2
    Row {
        id: row
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "play.circle.fill"
            pointSize: 15
            color: Env.colors.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 15 - startButton.width - dismissButton.width - 4 * row.spacing
            spacing: 2
            Text {
                width: parent.width
                text: "Take the 1-minute tour"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.uiFont(13, 600) // the callout's size, semibold
                color: Env.colors.ink
            }
            Text {
                width: parent.width
                text: "The notch, recaps and search, on a sample call."
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.caption
                color: Env.colors.muted
            }
        }
        SecondaryButton {
            id: startButton
            objectName: "tourOfferStart"
            anchors.verticalCenter: parent.verticalCenter
            text: "Start"
            onClicked: root.start()
        }
        Item {
            id: dismissButton
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            Accessible.role: Accessible.Button
            Accessible.name: "Don't offer the tour again"
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 10
                color: Env.colors.muted
            }
            MouseArea { anchors.fill: parent; onClicked: root.dismiss() }
            QuickTip { anchors.fill: parent; text: "Don't offer the tour again" }
        }
    }
}
