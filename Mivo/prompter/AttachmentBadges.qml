pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The glyphs of a mark's attachments: up to three 12-point tiles 13 points apart (a link, or a paperclip for a
// file), then "+N" for the rest. Its width is the badge strip's (12, 25, 38, 51 for 1, 2, 3 and more). The tiles
// draw only; the caller decides what a click on each does.
Item {
    id: root
    // The attachments' "kind:target" texts, in order.
    property var attachments: []
    property bool dark: false
    readonly property int count: attachments.length
    width: count < 1 ? 0 : 13 * Math.min(count, 4) - 1
    height: 12

    Repeater {
        model: Math.min(root.count, 3)
        delegate: Item {
            required property int index
            readonly property bool isLink: String(root.attachments[index]).startsWith("link:")
            x: 13 * index
            width: 12
            height: 12
            z: index
            SymbolImage {
                anchors.centerIn: parent
                name: parent.isLink ? "link" : "paperclip"
                pointSize: 10.5
                color: parent.isLink ? Env.colors.attachmentLink : Env.colors.attachmentFile
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: root.count > 3
        x: 39
        width: 12
        height: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "+" + (root.count - 3)
        font: Theme.uiFont(root.dark ? 9 : 8, 700)
        color: root.dark ? Theme.island.muted : Env.colors.muted
    }
}
