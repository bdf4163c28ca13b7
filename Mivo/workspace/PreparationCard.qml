import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The meeting preparation card: writes a research prompt from the invite's websites and the meeting history on
// this computer, shows its progress (with the one-time model download), the finished prompt with copy, the
// assistant's answer back into the script, expand and regenerate, and a failure with a retry.
Rectangle {
    id: root
    required property WorkspacePage page
    property bool expanded: false
    radius: 14
    color: Env.colors.card
    implicitHeight: column.implicitHeight + 32
    Component.onCompleted: root.page.refreshAvailability()

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        Row {
            width: parent.width
            spacing: 12
            IconBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                symbol: "sparkles"
                hue: Theme.Teal
                size: 36
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - badge.width - privacy.width - 36
                spacing: 2
                Text {
                    objectName: "prepTitle"
                    width: parent.width
                    text: root.page.prepTitle
                    textFormat: Text.PlainText
                    font: Theme.bodyStrong
                    color: Env.colors.ink
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "prepContext"
                    width: parent.width
                    text: root.page.prepContext
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Row {
                id: privacy
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock.fill"
                    pointSize: 11
                    color: Env.colors.hueInk(Theme.Teal)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Private on " + DesktopText.thisComputer
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Env.colors.hueInk(Theme.Teal)
                }
            }
        }

        // Preparing
        Column {
            objectName: "prepPreparing"
            visible: root.page.prepState === "preparing"
            width: parent.width
            spacing: 10
            Row {
                spacing: 10
                Spinner { anchors.verticalCenter: parent.verticalCenter; size: 14 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.page.prepBusyTitle
                    textFormat: Text.PlainText
                    font: Theme.bodyStrong
                    color: Env.colors.ink
                }
            }
            ProgressBar {
                visible: root.page.modelDownloading
                width: parent.width
                from: 0
                to: 1
                value: root.page.modelFraction
            }
            Text {
                width: parent.width
                text: root.page.modelDownloading ? root.page.prepDownloadLine
                                                 : "Reading the websites in your invite, then writing the prompt on " + DesktopText.thisComputer + "."
                textFormat: Text.PlainText
                font: root.page.modelDownloading ? Theme.caption : Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
            }
        }

        // Ready
        Rectangle {
            objectName: "prepPromptBox"
            visible: root.page.prepState === "ready"
            width: parent.width
            height: prompt.implicitHeight + 32
            radius: 10
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.ring
            TextEdit {
                id: prompt
                objectName: "prepPrompt"
                x: 16
                y: 16
                width: parent.width - 32
                readOnly: true
                selectByMouse: true
                text: root.page.prepPrompt
                textFormat: TextEdit.PlainText
                font: Theme.body
                color: Env.colors.ink
                wrapMode: TextEdit.Wrap
                clip: true
                height: root.expanded ? implicitHeight : Math.min(implicitHeight, 10 * fontMetrics.lineSpacing)
                FontMetrics { id: fontMetrics; font: Theme.body }
            }
        }
        Item {
            visible: root.page.prepState === "ready"
            width: parent.width
            height: 32
            Row {
                spacing: 8
                PrimaryButton {
                    objectName: "copyPromptButton"
                    text: "Copy prompt"
                    symbol: "doc.on.doc"
                    onClicked: root.page.copyPrompt()
                }
                SecondaryButton {
                    id: addAnswer
                    objectName: "addAnswerButton"
                    text: "Add answer to teleprompter"
                    symbol: "text.badge.plus"
                    onClicked: root.page.addAnswer()
                }
                QuickTip { parent: addAnswer; anchors.fill: parent; text: "Copy the assistant's talking points, then press this" }
            }
            Row {
                anchors.right: parent.right
                spacing: 4
                TertiaryButton {
                    objectName: "showFullButton"
                    anchors.verticalCenter: parent.verticalCenter
                    tinted: true
                    text: root.expanded ? "Show less" : "Show full"
                    onClicked: root.expanded = !root.expanded
                }
                TertiaryButton {
                    objectName: "regenerateButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Regenerate"
                    symbol: "arrow.clockwise"
                    onClicked: root.page.prepare()
                }
            }
        }

        // Failed
        Item {
            objectName: "prepFailed"
            visible: root.page.prepState === "failed"
            width: parent.width
            height: Math.max(failure.implicitHeight, retry.height)
            Row {
                width: parent.width - retry.width - 12
                spacing: 12
                SymbolImage {
                    name: "exclamationmark.triangle.fill"
                    pointSize: 15
                    color: Env.colors.amber
                }
                Column {
                    id: failure
                    width: parent.width - 27
                    spacing: 3
                    Text {
                        text: "I couldn't prepare this yet"
                        textFormat: Text.PlainText
                        font: Theme.bodyStrong
                        color: Env.colors.ink
                    }
                    Text {
                        objectName: "prepError"
                        width: parent.width
                        text: root.page.prepError
                        textFormat: Text.PlainText
                        font: Theme.callout
                        color: Env.colors.muted
                        wrapMode: Text.Wrap
                    }
                }
            }
            SecondaryButton {
                id: retry
                objectName: "prepRetryButton"
                anchors.right: parent.right
                text: "Try again"
                onClicked: root.page.prepare()
            }
        }

        // Not started
        Text {
            visible: root.page.prepState === "notStarted"
            width: parent.width
            text: "I'll read the websites in your invite and turn what's there into a prompt for researching the people, company, questions, and talking points."
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            objectName: "prepareButton"
            visible: root.page.prepState === "notStarted"
            text: "Prepare me"
            symbol: "sparkles"
            onClicked: root.page.prepare()
        }
    }
}
