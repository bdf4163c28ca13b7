import QtQuick
import Mivo.Ui
import Mivo.Services
import Mivo.Workspace

// The Overview tab: how far the preparation has come (teleprompter, files, drawings) with the preparation card;
// what happened last time with the same people; the notes and the summary's overview with the buttons to
// their tabs. A section with nothing to show takes no room.
TabScroll {
    id: root
    required property WorkspacePage page

    Column {
        width: parent.width
        spacing: 32

        Column {
            objectName: "preparationSection"
            width: parent.width
            spacing: 10
            Overline { text: "Preparation"; icon: "checklist"; hue: Theme.Orange }
            Column {
                width: parent.width
                spacing: 6
                PrepRow {
                    objectName: "teleprompterRow"
                    width: parent.width
                    symbol: "scroll"
                    hue: Theme.Blue
                    title: "Teleprompter"
                    detail: root.page.promptsDetail
                    done: root.page.hasPrompts
                    onClicked: root.page.selectTab(WorkspaceTab.Teleprompter)
                }
                PrepRow {
                    objectName: "filesRow"
                    width: parent.width
                    symbol: "folder.fill"
                    hue: Theme.Amber
                    title: "Files"
                    detail: root.page.filesDetail
                    done: root.page.hasOwnFiles
                    onClicked: root.page.selectTab(WorkspaceTab.Files)
                }
                PrepRow {
                    objectName: "whiteboardRow"
                    width: parent.width
                    symbol: "scribble.variable"
                    hue: Theme.Pink
                    title: "Whiteboard"
                    detail: root.page.whiteboardDetail
                    done: root.page.hasDrawings
                    onClicked: root.page.openWhiteboard()
                }
                PreparationCard {
                    objectName: "preparationCard"
                    width: parent.width
                    page: root.page
                }
            }
        }

        HistoryCard {
            objectName: "historyCard"
            visible: root.page.hasBrief
            width: parent.width
            page: root.page
        }

        Column {
            objectName: "notesSection"
            visible: root.page.hasNotes
            width: parent.width
            spacing: 8
            Overline { text: "Notes"; hue: Theme.Slate }
            Text {
                width: parent.width
                text: root.page.notes
                textFormat: Text.PlainText
                font: Theme.body
                color: Env.colors.ink
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
            }
            TertiaryButton {
                x: -8
                tinted: true
                text: "Edit notes"
                onClicked: root.page.selectTab(WorkspaceTab.Notes)
            }
        }

        Column {
            objectName: "summarySection"
            visible: root.page.hasSummary
            width: parent.width
            spacing: 8
            Overline { text: "Summary"; icon: "sparkles"; hue: Theme.Teal }
            Text {
                width: parent.width
                text: root.page.summaryOverview
                textFormat: Text.PlainText
                font: Theme.body
                color: Env.colors.ink
                wrapMode: Text.Wrap
                lineHeight: 1.15
            }
            Row {
                x: -8
                spacing: 4
                TertiaryButton {
                    tinted: true
                    text: "Full summary"
                    onClicked: root.page.selectTab(WorkspaceTab.Summary)
                }
                TertiaryButton {
                    objectName: "overviewSendRecap"
                    tinted: true
                    text: "Send recap"
                    symbol: "paperplane"
                    onClicked: root.page.sendRecap()
                }
            }
        }
    }
}
