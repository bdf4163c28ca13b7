import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The Summary tab: one of six states of the meeting's summary — being written, written (with "Summarise again"
// and the follow-up card), the meeting still in its call, a transcript too short, a transcript waiting for its
// summary (with the failure and what can be done now), or no transcript at all.
TabScroll {
    id: root
    required property WorkspacePage page
    scrollTarget: root.page.summaryScrollTarget
    Component.onCompleted: root.page.refreshAvailability()

    Column {
        width: parent.width
        spacing: 32
        readonly property string state_: root.page.summaryState

        SummarySkeleton {
            objectName: "summarySkeleton"
            visible: parent.state_ === "summarising"
            width: parent.width
            label: root.page.skeletonLabel
        }

        SummaryBlock {
            objectName: "summaryBlock"
            // Where the setup tour points at the summary.
            property string tourAnchor: "summary"
            visible: parent.state_ === "summary"
            width: parent.width
            page: root.page
        }
        TertiaryButton {
            objectName: "summariseAgainButton"
            visible: parent.state_ === "summary" && root.page.canSummariseAgain
            x: -8
            tinted: true
            text: "Summarise again"
            symbol: "arrow.triangle.2.circlepath"
            onClicked: root.page.summarise()
            QuickTip { anchors.fill: parent; text: "Writes the summary again from the transcript" }
        }
        FollowUpCard {
            objectName: "follow-up"
            visible: parent.state_ === "summary" && root.page.hasFollowUp
            width: parent.width
            page: root.page
        }

        EmptyState {
            objectName: "summaryInCall"
            visible: parent.state_ === "inCall"
            width: parent.width
            symbol: "text.alignleft"
            title: "Meeting in progress"
            detail: "Your summary will be prepared when the call ends."
        }

        SoftCard {
            objectName: "tooShortCard"
            visible: parent.state_ === "tooShort"
            width: parent.width
            radius: 14
            padding: 20
            Column {
                width: parent.width
                spacing: 12
                Row {
                    width: parent.width
                    spacing: 12
                    IconBadge { symbol: "text.alignleft"; hue: Theme.Blue; size: 32 }
                    Column {
                        width: parent.width - 44
                        spacing: 3
                        Text {
                            text: "Too short for a summary"
                            textFormat: Text.PlainText
                            font: Theme.bodyStrong
                            color: Env.colors.ink
                        }
                        Text {
                            width: parent.width
                            text: root.page.tooShortLine
                            textFormat: Text.PlainText
                            font: Theme.callout
                            color: Env.colors.muted
                            wrapMode: Text.Wrap
                        }
                    }
                }
                TextEdit {
                    objectName: "spokenText"
                    visible: text.length > 0
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    text: root.page.spokenText
                    textFormat: TextEdit.PlainText
                    font: Theme.body
                    color: Env.colors.ink
                    wrapMode: TextEdit.Wrap
                }
            }
        }

        SoftCard {
            objectName: "summaryErrorCard"
            visible: parent.state_ === "waiting" && root.page.summaryError.length > 0
            width: parent.width
            radius: 14
            padding: 20
            Row {
                width: parent.width
                spacing: 12
                IconBadge { symbol: "exclamationmark.triangle.fill"; hue: Theme.Amber; size: 32 }
                Column {
                    width: parent.width - 44
                    spacing: 3
                    Text {
                        text: "Couldn't summarise this meeting"
                        textFormat: Text.PlainText
                        font: Theme.bodyStrong
                        color: Env.colors.ink
                    }
                    Text {
                        width: parent.width
                        text: root.page.summaryError
                        textFormat: Text.PlainText
                        font: Theme.callout
                        color: Env.colors.muted
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        Column {
            objectName: "summaryDownloading"
            visible: parent.state_ === "waiting" && root.page.summaryAction === "downloading"
            width: parent.width
            spacing: 6
            Text {
                text: root.page.summaryDownloadLine
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
            }
            ProgressBar {
                width: parent.width
                from: 0
                to: 1
                value: root.page.modelFraction
            }
        }
        PrimaryButton {
            objectName: "summariseButton"
            visible: parent.state_ === "waiting" && root.page.summaryAction === "ready"
            text: root.page.summariseTitle
            symbol: "sparkles"
            onClicked: root.page.summarise()
        }
        Row {
            objectName: "summaryWaiting"
            visible: parent.state_ === "waiting" && root.page.summaryAction === "waiting"
            spacing: 6
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "clock"
                pointSize: 12
                color: Env.colors.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.page.summaryWaitLine
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
            }
        }
        SummaryModelRow {
            objectName: "summaryModelRow"
            visible: parent.state_ === "waiting" && root.page.summaryAction === "modelRow"
            width: parent.width
            row: root.page.summaryModelRow
        }

        EmptyState {
            objectName: "summaryNone"
            visible: parent.state_ === "none"
            width: parent.width
            symbol: "text.alignleft"
            title: "No summary yet"
            // A take whose transcript waits for the speech model says so; the summary follows the transcript.
            detail: root.page.summaryNoneDetail
            actionTitle: root.page.transcriptWaitAction
            onAction: root.page.downloadSpeechModel()
        }
    }
}
