pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The last card of the first run: the ready scene (left out when compact), "You're all set.", the last
// choices (open at login, update emails, the models still worth downloading) and "Start using Mivo".
FirstRunCard {
    id: root
    required property FirstRun run
    property bool compact: false
    property bool atLogin: false
    property bool emailUpdates: false
    contentWidth: 392
    Component.onCompleted: {
        if (run.offersLoginItem && !Theme.previewMode)
            atLogin = run.opensAtLogin()
        run.allSetShown()
    }
    function finish() { run.finish(emailUpdates) }

    Column {
        width: 392
        spacing: 0
        Rectangle {
            visible: !root.compact
            width: parent.width
            height: 196
            radius: 12
            color: Env.colors.card
            border.width: 1
            border.color: Env.colors.ring
            clip: true
            ReadyScene { anchors.fill: parent }
        }
        Item { visible: !root.compact; width: 1; height: 14 }
        FirstRunTitle { width: parent.width; title: "You're all set."; line: DesktopText.readyLine }
        Item { width: 1; height: rows.visibleChildren.length > 0 ? 6 : 0 }
        Column {
            id: rows
            width: parent.width
            Column {
                visible: root.run.offersLoginItem
                width: parent.width
                Item { width: 1; height: 10 }
                Item {
                    width: parent.width
                    height: loginText.height
                    LineText {
                        id: loginText
                        width: parent.width - 60
                        title: "Open Mivo at login"
                        detail: "Ready for your first call after a restart."
                    }
                    TolvaToggle {
                        objectName: "allSetLogin"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: root.atLogin
                        onToggled: (on) => root.atLogin = root.run.setOpensAtLogin(on)
                    }
                }
                Item { width: 1; height: 10 }
            }
            Column {
                visible: root.run.offersUpdateEmails
                width: parent.width
                HairLine { visible: root.run.offersLoginItem; width: parent.width }
                Item { width: 1; height: 10 }
                Item {
                    width: parent.width
                    height: emailText.height
                    LineText {
                        id: emailText
                        width: parent.width - 60
                        title: "Email me about new versions"
                        detail: root.run.updateEmailsLine
                    }
                    TolvaToggle {
                        objectName: "allSetEmails"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: root.emailUpdates
                        onToggled: (on) => root.emailUpdates = on
                    }
                }
                Item { width: 1; height: 10 }
            }
            Repeater {
                model: root.run.allSetRows
                Column {
                    id: modelRow
                    required property var modelData
                    required property int index
                    width: rows.width
                    HairLine { visible: modelRow.index > 0 || root.run.offersLoginItem || root.run.offersUpdateEmails; width: parent.width }
                    AllSetDownloadRow { width: parent.width; row: modelRow.modelData; onDownload: (id) => root.run.download(id) }
                }
            }
        }
        Item { width: 1; height: rows.visibleChildren.length > 0 ? 6 : 14 }
        Item {
            width: parent.width
            height: startButton.height
            PrimaryButton {
                id: startButton
                objectName: "startUsingMivo"
                anchors.right: parent.right
                implicitWidth: startLabel.implicitWidth + 28
                onClicked: root.finish()
                ReturnKeyLabel { id: startLabel; title: "Start using Mivo" }
            }
        }
    }
}
