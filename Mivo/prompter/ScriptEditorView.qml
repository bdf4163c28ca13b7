import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Prompter

// The script editor: a text page over a ScriptDocument with highlight, link and file marks. It reports the
// selection's rectangle (in its own coordinates, null when nothing is selected or editing ended) for the format
// bar, draws each mark's attachment badge in the gap beside the marked words, shows the badge's preview after
// 0.35 s of hovering and opens a tile's attachment on a click.
Item {
    id: root
    required property ScriptDocument document
    // The context menu offers "Add to Teleprompter" for the selection.
    property bool offersTeleprompter: false
    property var selectionRect: null
    readonly property alias coordinator: coordinator
    readonly property alias textEdit: edit
    signal addToTeleprompter(string text)

    function reportSelection() {
        if (edit.selectionStart === edit.selectionEnd || !edit.activeFocus) {
            root.selectionRect = null
            return
        }
        const a = edit.positionToRectangle(edit.selectionStart)
        const b = edit.positionToRectangle(edit.selectionEnd)
        const oneLine = Math.abs(a.y - b.y) < 1
        const left = oneLine ? a.x : edit.leftPadding
        const right = oneLine ? b.x : edit.width - edit.rightPadding
        root.selectionRect = Qt.rect(left, a.y - flick.contentY, Math.max(1, right - left), b.y + b.height - a.y)
    }
    function focusText() { edit.forceActiveFocus() }

    // The page is painted once the TextEdit is complete (it sets its own text as it completes).
    Component.onCompleted: coordinator.textDocument = edit.textDocument
    ScriptEditor {
        id: coordinator
        document: root.document
        selectionStart: edit.selectionStart
        selectionEnd: edit.selectionEnd
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(edit.implicitHeight, height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        onContentYChanged: root.reportSelection()
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        WheelHandler {
            onWheel: (event) => {
                flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY - event.angleDelta.y / 2))
            }
        }

        TextEdit {
            id: edit
            width: flick.width
            height: Math.max(implicitHeight, flick.height)
            leftPadding: 6
            rightPadding: 6
            topPadding: 10
            bottomPadding: 10
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: true
            font: Theme.uiFont(15, 400)
            color: Env.colors.ink
            selectionColor: Env.colors.accentTint
            selectedTextColor: Env.colors.ink
            Accessible.name: "Script"
            onSelectionStartChanged: root.reportSelection()
            onSelectionEndChanged: root.reportSelection()
            onActiveFocusChanged: root.reportSelection()
            onWidthChanged: coordinator.relayout()
            onContentHeightChanged: coordinator.relayout()
            onCursorRectangleChanged: {
                if (!activeFocus)
                    return
                const r = cursorRectangle
                if (r.y < flick.contentY)
                    flick.contentY = r.y
                else if (r.y + r.height > flick.contentY + flick.height)
                    flick.contentY = r.y + r.height - flick.height
            }
            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.Undo)) {
                    coordinator.undo()
                    event.accepted = true
                } else if (event.matches(StandardKey.Redo)) {
                    coordinator.redo()
                    event.accepted = true
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: menu.popup()
            }

            // The badges, in the gaps the editor opened beside the marked words: all drawn by one item.
            BadgeOverlay {
                id: badgeOverlay
                objectName: "badgeOverlay"
                x: edit.leftPadding
                y: edit.topPadding
                width: edit.width - edit.leftPadding
                height: edit.height - edit.topPadding
                badges: coordinator.badges
                linkColor: Env.colors.attachmentLink
                fileColor: Env.colors.attachmentFile
                countColor: Env.colors.muted
                countFont: Theme.uiFont(8, 700)
                onHoveredChanged: {
                    previews.hovered = hovered
                    if (hovered >= 0)
                        hoverDelay.restart()
                    else
                        hoverDelay.stop()
                }
                onClicked: (row, column) => {
                    const attachments = attachmentsOf(row)
                    const n = attachments.length
                    if ((n <= 3 && column >= n) || (n >= 4 && column >= 3)) {
                        previews.show(row)
                        return
                    }
                    preview.close()
                    root.document.prompter.openAttachment(attachments[column], root.document.meetingKey)
                }
            }
        }
    }

    QtObject {
        id: previews
        property int hovered: -1
        property int shown: -1
        function show(row) {
            if (preview.opened && shown === row)
                return
            preview.close()
            shown = row
            const r = badgeOverlay.badgeRect(row)
            const at = badgeOverlay.mapToItem(root, r.x, r.y + r.height)
            // The cards first: the popup takes its width from them, and is centred under the badge by it.
            preview.attachments = badgeOverlay.attachmentsOf(row)
            preview.x = Math.max(0, Math.min(root.width - preview.width, at.x + r.width / 2 - preview.width / 2))
            preview.y = at.y + 4
            preview.open()
        }
    }
    Timer {
        id: hoverDelay
        interval: 350
        onTriggered: {
            if (previews.hovered >= 0)
                previews.show(previews.hovered)
        }
    }
    Popup {
        id: preview
        objectName: "attachmentPreview"
        property var attachments: []
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        onClosed: previews.shown = -1
        AttachmentPreview {
            id: previewList
            attachments: preview.attachments
            prompter: root.document.prompter
            meetingKey: root.document.meetingKey
        }
        // The watch: the preview stays while the pointer is on its badge or on the preview.
        Timer {
            interval: 200
            repeat: true
            running: preview.opened
            onTriggered: {
                const onOwnBadge = previews.shown >= 0 && badgeOverlay.hovered === previews.shown
                if (!previewList.pointerInside && !onOwnBadge)
                    preview.close()
            }
        }
    }
    Menu {
        id: menu
        MenuItem {
            text: "Add to Teleprompter"
            visible: root.offersTeleprompter && edit.selectionStart !== edit.selectionEnd
            height: visible ? implicitHeight : 0
            onTriggered: root.addToTeleprompter(coordinator.selectedText())
        }
        MenuItem { text: "Cut"; enabled: edit.selectionStart !== edit.selectionEnd; onTriggered: edit.cut() }
        MenuItem { text: "Copy"; enabled: edit.selectionStart !== edit.selectionEnd; onTriggered: edit.copy() }
        MenuItem { text: "Paste"; enabled: edit.canPaste; onTriggered: edit.paste() }
    }
}
