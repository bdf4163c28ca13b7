pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import Mivo.Ui
import Mivo.Prompter

// The page shared by the Teleprompter and Notes tabs: a summary line, the editor card over the meeting's script
// or notes with its placeholder, the format bar over a selection, the link prompt and the file chooser. The text
// is saved 0.6 s after the last key and when the tab goes; marks are saved at once.
Item {
    id: root
    required property Prompter prompter
    required property string meetingKey
    property bool notes: false
    // Above the editor card, beside the summary (the teleprompter's "Show in notch").
    property alias headerTrailing: trailing.data
    property real headerTop: 28
    property real sideMargin: 0
    property string placeholder
    readonly property ScriptDocument document: doc
    readonly property alias editor: editorView
    // The editor's card (the setup tour points at the teleprompter's).
    readonly property alias editorCard: card

    ScriptDocument {
        id: doc
        prompter: root.prompter
        meetingKey: root.meetingKey
        notes: root.notes
    }
    onVisibleChanged: if (!visible) doc.leave()
    Component.onDestruction: doc.leave()

    function sendSelection() {
        root.prompter.addToTeleprompter(editorView.coordinator.selectedText(), root.meetingKey)
    }

    Item {
        id: header
        x: root.sideMargin
        y: root.headerTop
        width: root.width - 2 * root.sideMargin
        height: Math.max(summary.implicitHeight, trailing.childrenRect.height)
        Text {
            id: summary
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: doc.summary
            font: Theme.caption
            color: Env.colors.muted
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    Item {
        id: area
        x: root.sideMargin
        y: header.y + header.height + 14
        width: root.width - 2 * root.sideMargin
        height: Math.max(240, root.height - y - 24)

        Rectangle {
            id: card
            anchors.fill: parent
            radius: 14
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.ring
            ScriptEditorView {
                id: editorView
                anchors.fill: parent
                anchors.margins: 14
                document: doc
                offersTeleprompter: root.notes
                onAddToTeleprompter: (text) => root.prompter.addToTeleprompter(text, root.meetingKey)
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: doc.empty
            enabled: false
            x: 28
            y: 28
            width: parent.width - 56
            text: root.placeholder
            wrapMode: Text.Wrap
            font: Theme.uiFont(15, 400)
            color: Env.colors.muted2
        }
        FormatBar {
            id: bar
            objectName: "formatBar"
            readonly property var rect: editorView.selectionRect
            readonly property point at: rect ? doc.barPosition(Qt.rect(rect.x + 14, rect.y + 14, rect.width, rect.height), bar.width, area.width) : Qt.point(0, 0)
            visible: opacity > 0
            opacity: rect ? 1 : 0
            scale: rect ? 1 : 0.94
            transformOrigin: Item.BottomLeft
            x: at.x
            y: at.y
            offersTeleprompter: root.notes
            Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            Behavior on scale { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            Behavior on y { enabled: bar.rect !== null; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
            onHighlight: editorView.coordinator.toggleHighlight()
            onAskForLink: {
                if (!root.linkPrompt)
                    root.linkPrompt = linkPromptMaker.createObject(root) as LinkPrompt
                root.linkPrompt.url = ""
                root.linkPrompt.open()
            }
            onAttachFile: {
                if (!root.chooser)
                    root.chooser = chooserMaker.createObject(root) as FileDialog
                root.chooser.open()
            }
            onAddToTeleprompter: root.sendSelection()
            onClearFormatting: editorView.coordinator.clearFormatting()
        }
    }

    // The link prompt and the file chooser are made on their first opening, not with every meeting's tab.
    property LinkPrompt linkPrompt: null
    property FileDialog chooser: null
    Component {
        id: linkPromptMaker
        LinkPrompt {
            prompter: root.prompter
            onAttach: (address) => {
                editorView.coordinator.attach("link", address)
                root.prompter.ensureLinkResource(address, root.meetingKey)
            }
            onClosed: editorView.focusText()
        }
    }
    Component {
        id: chooserMaker
        FileDialog {
            title: "Choose a file to attach to the selected text"
            acceptLabel: "Attach"
            fileMode: FileDialog.OpenFile
            onAccepted: {
                const id = root.prompter.addFile(root.chooser.selectedFile, root.meetingKey)
                if (id.length > 0)
                    editorView.coordinator.attach("file", id)
                editorView.focusText()
            }
            onRejected: editorView.focusText()
        }
    }
}
