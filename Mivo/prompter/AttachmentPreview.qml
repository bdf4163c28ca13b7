pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Prompter

// The preview of a mark's attachments: one card per attachment, 256 points wide. `pointerInside` follows the
// pointer; `pointerLeft` is told when it goes out, `opened` after a card opened its attachment.
Rectangle {
    id: root
    required property var attachments
    required property Prompter prompter
    required property string meetingKey
    property bool dark: false
    readonly property bool pointerInside: hover.hovered
    signal pointerLeft()
    signal opened()

    // Implicit, so that a popup holding the preview takes its size (and can centre it under its badge).
    implicitWidth: 256
    implicitHeight: cards.height + 16
    color: dark ? Theme.island.surface : Env.colors.surface
    radius: 10

    Column {
        id: cards
        x: 8
        y: 8
        spacing: 8
        Repeater {
            model: root.attachments
            delegate: PreviewCard {
                required property string modelData
                attachment: modelData
                prompter: root.prompter
                meetingKey: root.meetingKey
                dark: root.dark
                onOpened: root.opened()
            }
        }
    }
    HoverHandler {
        id: hover
        // Near the list counts as inside: the pointer on its way in from the badge.
        margin: 6
        onHoveredChanged: if (!hovered) root.pointerLeft()
    }
}
