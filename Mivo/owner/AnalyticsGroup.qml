import QtQuick
import Mivo.Ui

// A section of the owner dashboard: the heading (symbol, title, and an optional note at the end of the row), then
// the section's content, or, for a block that cannot be shown, the card that says why ("Couldn't load" with the
// server's message for an error, "Not connected yet" otherwise).
Column {
    id: root
    // The section's frame as the page gives it: title, icon, hue, show ("content", "off", "failed"), message, note.
    required property var frame
    default property alias content: body.data
    readonly property bool failed: frame.show === "failed"
    spacing: 12

    Item {
        width: root.width
        height: heading.implicitHeight
        Overline {
            id: heading
            text: root.frame.title
            icon: root.frame.icon
            hue: root.frame.hue
        }
        Text {
            visible: text.length > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: Math.max(0, parent.width - heading.implicitWidth - 12)
            horizontalAlignment: Text.AlignRight
            text: root.frame.note
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted
            elide: Text.ElideRight
        }
    }
    SoftCard {
        objectName: "sectionStateCard"
        visible: root.frame.show !== "content"
        width: root.width
        radius: 14
        padding: 20
        Item {
            width: parent.width
            implicitHeight: Math.max(stateHeading.implicitHeight, stateMessage.implicitHeight)
            SymbolImage {
                id: stateIcon
                anchors.verticalCenter: parent.verticalCenter
                name: root.failed ? "exclamationmark.triangle" : "link"
                pointSize: 13
                color: root.failed ? Env.colors.hueFill(Theme.Amber) : Env.colors.muted
            }
            Text {
                id: stateHeading
                anchors.verticalCenter: parent.verticalCenter
                x: stateIcon.width + 10
                text: root.failed ? "Couldn't load" : "Not connected yet"
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
            }
            Text {
                id: stateMessage
                anchors.verticalCenter: parent.verticalCenter
                x: stateHeading.x + stateHeading.implicitWidth + 10
                width: Math.max(0, parent.width - x)
                text: root.frame.message
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
    Column {
        id: body
        visible: root.frame.show === "content"
        width: root.width
        spacing: 12
    }
}
