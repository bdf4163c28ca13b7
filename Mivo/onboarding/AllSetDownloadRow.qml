import QtQuick
import Mivo.Ui

// One model on the all-set card: its title and line, the terms it comes under while it is offered, and by its
// state "Ready", a percentage and bar, the estimate while it is made ready, the reason it waits, or a Download
// button.
Column {
    id: root
    required property var row
    signal download(string id)
    spacing: 9
    topPadding: 10
    bottomPadding: 10
    readonly property real preparedFraction: {
        const since = root.row.since ? new Date(root.row.since).getTime() : Date.now()
        return Theme.setupEstimate(Math.max((clock.now - since) / 1000, 0))
    }

    QtObject {
        id: clock
        property double now: Date.now()
    }
    // The estimate's clock, only while the row can be seen; it catches up at once when the row shows again.
    Timer {
        interval: 500
        repeat: true
        triggeredOnStart: true
        running: root.row.kind === "preparing" && !Theme.previewMode && root.OnScreen.seen
        onTriggered: clock.now = Date.now()
    }

    Item {
        width: root.width
        height: Math.max(words.height, trailing.height)
        Column {
            id: words
            width: root.width - trailing.width - 12
            spacing: 3
            LineText { width: parent.width; title: root.row.title; detail: root.row.line }
            TermsNotice { objectName: "allSetNotice"; width: parent.width; text: root.row.notice || ""; address: root.row.noticeAddress || "" }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.row.kind === "download" ? downloadButton.width : Math.min(trailingText.implicitWidth + (readyMark.visible ? 18 : 0), 160)
            height: Math.max(trailingText.implicitHeight, root.row.kind === "download" ? downloadButton.height : 0)
            SymbolImage {
                id: readyMark
                visible: root.row.kind === "ready"
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                pointSize: 12
                color: Env.colors.green
            }
            Text {
                id: trailingText
                textFormat: Text.PlainText
                visible: root.row.kind !== "download"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 160)
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                text: root.row.kind === "ready" ? "Ready"
                    : root.row.kind === "downloading" ? Math.floor(Math.min(Math.max(root.row.fraction, 0), 1) * 100) + "%"
                    : root.row.text
                font: root.row.kind === "ready" || root.row.kind === "downloading" ? Theme.captionStrong : Theme.caption
                color: root.row.kind === "ready" ? Env.colors.green : Env.colors.muted
            }
            SecondaryButton {
                id: downloadButton
                visible: root.row.kind === "download"
                anchors.right: parent.right
                text: "Download"
                onClicked: root.download(root.row.id)
            }
        }
    }
    Rectangle {
        visible: root.row.kind === "downloading" || root.row.kind === "preparing"
        width: root.width
        height: 4
        radius: 2
        color: Env.colors.surface3
        Rectangle {
            height: 4
            radius: 2
            color: Env.colors.accent
            width: Math.max(4, parent.width * (root.row.kind === "preparing" ? root.preparedFraction : Math.min(Math.max(root.row.fraction, 0), 1)))
            Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: 500 } }
        }
    }
}
