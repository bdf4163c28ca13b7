import QtQuick
import Mivo.Ui
import Mivo.Prompter
import Mivo.Island

// One run of the island's script: a plain word, a highlighted stretch on its wash, or a link or file mark with
// its attachment badges, which follows the pointer in the link colour and opens its first attachment on a click.
// Resting on a mark for 0.35 s shows the preview cards of its attachments beside it, inside `boundary` (the
// pane, which holds them); leaving it closes them 0.4 s later unless the pointer went onto them, and leaving them closes them
// 0.25 s later unless it came back. Any click closes them at once. Each run is as tall as its text plus the
// flow's line spacing.
Item {
    id: root
    // The run's map: "text", "kind" ("plain", "highlight", "link", "file") and "attachments".
    required property var run
    property real typeScale: 1
    // The pane model (the previews' commands and meeting) and the area the previews stay in; none: no previews.
    property IslandScript script: null
    property Item boundary: null
    signal tapped()
    readonly property string kind: run.kind
    readonly property bool marked: kind === "link" || kind === "file"
    readonly property bool hovering: marked && hover.hovered
    readonly property bool previews: marked && script !== null && script.prompter !== null && boundary !== null
    readonly property AttachmentPreview preview: previewLoader.item as AttachmentPreview
    readonly property bool previewing: preview !== null
    readonly property real lineGap: 4 * typeScale
    implicitWidth: body.width
    implicitHeight: body.height + lineGap

    function closePreview() {
        hoverDelay.stop()
        leaveDelay.stop()
        previewLoader.active = false
    }
    function pointerInPreview(): bool {
        return root.preview !== null && root.preview.pointerInside
    }

    Item {
        id: body
        width: (root.marked ? badges.width * root.typeScale + 2 * root.typeScale + 6 * root.typeScale : 0) + wash.width
        height: wash.height

        AttachmentBadges {
            id: badges
            visible: root.marked
            dark: true
            attachments: root.marked ? root.run.attachments : []
            x: 6 * root.typeScale + (width * root.typeScale - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            scale: root.typeScale
        }
        Rectangle {
            id: wash
            x: root.marked ? body.width - width : 0
            width: label.implicitWidth + (root.kind === "highlight" ? 6 : 0)
            height: label.implicitHeight + (root.kind === "highlight" ? 2 : 0)
            radius: 4
            color: root.kind === "highlight" ? Theme.island.highlight : "transparent"
            Text {
                id: label
                anchors.centerIn: parent
                text: root.run.text
                textFormat: Text.PlainText
                font: Theme.uiFont(14 * root.typeScale, 400)
                color: root.kind === "highlight" ? Theme.island.highlightInk : root.hovering ? Theme.island.link : Theme.island.ink
                Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            }
        }
        HoverHandler {
            id: hover
            enabled: root.marked
            onHoveredChanged: {
                if (!root.previews)
                    return
                leaveDelay.stop()
                hoverDelay.interval = hovered ? 350 : 400
                hoverDelay.restart()
            }
        }
        TapHandler {
            enabled: root.marked
            onTapped: {
                root.closePreview()
                root.tapped()
            }
        }
    }
    // A hover change waits before it shows or hides the previews; a newer change replaces it.
    Timer {
        id: hoverDelay
        onTriggered: {
            if (hover.hovered) {
                previewLoader.active = true
                root.placePreview()
            } else if (!root.pointerInPreview()) {
                previewLoader.active = false
            }
        }
    }
    Timer {
        id: leaveDelay
        interval: 250
        onTriggered: if (!hover.hovered && !root.pointerInPreview()) previewLoader.active = false
    }
    // Under the run when it fits in the pane, else over it; kept inside the pane's sides.
    function placePreview() {
        const preview = root.preview
        if (!preview)
            return
        const at = body.mapToItem(root.boundary, 0, 0)
        const w = preview.width
        const h = preview.height
        let x = Math.max(8, Math.min(root.boundary.width - w - 8, at.x + body.width / 2 - w / 2))
        let y = at.y + body.height + 4
        if (y + h > root.boundary.height && at.y - h - 4 >= 0)
            y = at.y - h - 4
        previewLoader.x = x
        previewLoader.y = y
    }
    // The previews live in the pane, over the script, so they stay where the island takes the pointer. The list
    // is made when first wanted.
    Loader {
        id: previewLoader
        parent: root.boundary
        z: 10
        active: false
        Component.onCompleted: setSource("qrc:/qt/qml/Mivo/Prompter/AttachmentPreview.qml", {
            attachments: Qt.binding(() => root.run.attachments),
            prompter: Qt.binding(() => root.script.prompter),
            meetingKey: Qt.binding(() => root.script.meetingKey),
            dark: true
        })
    }
    Connections {
        target: root.preview
        function onPointerInsideChanged() { if (!root.pointerInPreview()) leaveDelay.restart() }
        function onOpened() { root.closePreview() }
    }
}
