import QtQuick
import Mivo.Ui
import Mivo.Prompter

// One run of the island's script: a plain word, a highlighted stretch on its wash, or a link or file mark with
// its attachment badges, which follows the pointer in the link colour and opens its first attachment on a click.
// Each run is as tall as its text plus the flow's line spacing.
Item {
    id: root
    // The run's map: "text", "kind" ("plain", "highlight", "link", "file") and "attachments".
    required property var run
    property real typeScale: 1
    signal tapped()
    readonly property string kind: run.kind
    readonly property bool marked: kind === "link" || kind === "file"
    readonly property bool hovering: marked && hover.hovered
    readonly property real lineGap: 4 * typeScale
    implicitWidth: body.width
    implicitHeight: body.height + lineGap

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
        HoverHandler { id: hover; enabled: root.marked }
        TapHandler { enabled: root.marked; onTapped: root.tapped() }
    }
}
