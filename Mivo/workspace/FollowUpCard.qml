import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The follow-up mail written from the summary: its subject and addressees, the body to read, a copy button and
// the button that opens it addressed in the user's mail program. Nothing is sent from here.
Rectangle {
    id: root
    // Where the setup tour points.
    Item { anchors.fill: parent; objectName: "tour:recap" }
    required property WorkspacePage page
    visible: root.page.hasFollowUp
    radius: 18
    color: Env.colors.card
    implicitHeight: visible ? column.implicitHeight + 40 : 0

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, buttons.height)
            Column {
                id: heading
                width: parent.width - buttons.width - 8
                spacing: 4
                Overline { text: "Follow-up"; icon: "paperplane.fill"; hue: Theme.Blue }
                Text {
                    objectName: "followUpSubject"
                    width: parent.width
                    text: root.page.followUpSubject
                    textFormat: Text.PlainText
                    font: Theme.heading
                    color: Env.colors.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 6
                    AvatarStack {
                        visible: root.page.recipientFaces.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        faces: root.page.recipientFaces
                        size: 18
                        max: 4
                    }
                    Text {
                        objectName: "recipientLine"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, heading.width - 80)
                        text: root.page.recipientLine
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Env.colors.muted
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                SecondaryButton {
                    id: copyRecap
                    objectName: "copyRecapButton"
                    symbol: "doc.on.doc"
                    onClicked: root.page.copyRecap()
                }
                PrimaryButton {
                    id: openRecap
                    objectName: "openRecapButton"
                    text: root.page.followUpButtonTitle
                    symbol: "paperplane.fill"
                    onClicked: root.page.sendRecap()
                }
                QuickTip { parent: copyRecap; anchors.fill: parent; text: "Copy the recap" }
                QuickTip { parent: openRecap; anchors.fill: parent; text: "Addressed and written. Read it, change a line, send." }
            }
        }
        Rectangle {
            width: parent.width
            height: body.implicitHeight + 40
            radius: 10
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.ring
            TextEdit {
                id: body
                objectName: "followUpBody"
                x: 20
                y: 20
                width: parent.width - 40
                readOnly: true
                selectByMouse: true
                text: root.page.followUpBody
                textFormat: TextEdit.PlainText
                font: Theme.body
                color: Env.colors.ink
                wrapMode: TextEdit.Wrap
            }
        }
        Text {
            width: parent.width
            text: "Drafted on " + DesktopText.thisComputer + " from your recording. Nothing goes out until you press send."
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted2
            wrapMode: Text.Wrap
        }
    }
}
