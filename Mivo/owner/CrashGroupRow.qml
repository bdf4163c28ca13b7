import QtQuick
import Mivo.Ui
import Mivo.Owner

// One group of crash or freeze reports: its kind, title and summary; a click opens the machines and systems it came
// from, one example report (selectable) and "Copy report". Its open and copied states are the page's, kept by the
// group's signature, so a newer reply keeps them.
Column {
    id: root
    // signature, freeze, title, summary, details, example
    required property var group
    required property AnalyticsPage page
    readonly property bool open: page.openGroups.indexOf(group.signature) >= 0
    readonly property bool copied: page.copiedGroups.indexOf(group.signature) >= 0
    spacing: 10
    topPadding: 10
    bottomPadding: 10

    Item {
        objectName: "crashGroupHeader"
        width: root.width
        height: titles.implicitHeight
        SymbolImage {
            y: Math.max(0, (title.height / Math.max(1, title.lineCount) - height) / 2)
            width: 16
            name: root.group.freeze ? "hourglass" : "exclamationmark.octagon"
            pointSize: 12
            color: Env.colors.hueFill(root.group.freeze ? Theme.Amber : Theme.Red)
        }
        Column {
            id: titles
            x: 26
            width: Math.max(0, parent.width - x - 8 - 11)
            spacing: 3
            Text {
                id: title
                width: parent.width
                text: root.group.title
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: root.group.summary
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                elide: Text.ElideRight
            }
        }
        SymbolImage {
            anchors.right: parent.right
            y: Math.max(0, (title.height / Math.max(1, title.lineCount) - height) / 2)
            name: "chevron.right"
            pointSize: 11
            color: Env.colors.muted
            rotation: root.open ? 90 : 0
            Behavior on rotation {
                NumberAnimation { duration: Theme.reduceMotion ? 0 : Theme.quickMs; easing: Theme.quickEasing }
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.page.toggleGroup(root.group.signature)
        }
    }
    Column {
        visible: root.open
        x: 26
        width: root.width - 26
        spacing: 8
        Text {
            width: parent.width
            text: root.group.details
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted
            elide: Text.ElideRight
        }
        Rectangle {
            width: parent.width
            height: example.implicitHeight + 20
            radius: 8
            color: Env.colors.bg
            TextEdit {
                id: example
                x: 10
                y: 10
                width: parent.width - 20
                text: root.group.example
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Qt.font({ family: Theme.monoFamily, pointSize: Theme.mono.pointSize * 11 / 11.5 })
                color: Env.colors.ink
                selectionColor: Env.colors.accentTint
                selectedTextColor: Env.colors.ink
            }
        }
        SecondaryButton {
            objectName: "copyReport"
            text: root.copied ? "Copied" : "Copy report"
            onClicked: root.page.copyReport(root.group.signature)
        }
    }
}
