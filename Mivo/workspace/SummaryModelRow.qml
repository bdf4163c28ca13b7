import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The summary model's row: "Meeting summaries" with what the summary service answers, and at the trailing edge
// the download button, the download's bar and percent, or the Ready pill. Laid out as a settings line (12 points
// above and below, the control at least 12 points from the words). Coming on screen reads the state again.
Item {
    id: root
    required property SummaryModelRowModel row
    implicitHeight: Math.max(words.implicitHeight, controls.height) + 24

    Component.onCompleted: if (!Theme.previewMode) root.row.appeared()

    LineText {
        id: words
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 12 - controls.width)
        title: "Meeting summaries"
        detail: root.row.detail
    }
    Item {
        id: controls
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.row.control === "downloading" ? progress.implicitWidth
             : root.row.control === "ready" ? readyPill.implicitWidth : downloadButton.implicitWidth
        height: root.row.control === "downloading" ? progress.implicitHeight
              : root.row.control === "ready" ? readyPill.implicitHeight : downloadButton.implicitHeight
        SecondaryButton {
            id: downloadButton
            objectName: "summaryModelDownload"
            visible: root.row.control === "download"
            anchors.right: parent.right
            text: root.row.downloadTitle
            onClicked: root.row.download()
        }
        Row {
            id: progress
            objectName: "summaryModelProgress"
            visible: root.row.control === "downloading"
            anchors.right: parent.right
            spacing: 8
            ProgressBar {
                anchors.verticalCenter: parent.verticalCenter
                width: 90
                from: 0
                to: 1
                value: root.row.fraction
                palette.highlight: Env.colors.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.row.percent
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
            }
        }
        StatusPill {
            id: readyPill
            objectName: "summaryModelReady"
            visible: root.row.control === "ready"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Ready"
            kind: StatusKind.Ready
            filled: true
        }
    }
}
