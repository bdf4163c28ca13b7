import QtQuick
import Mivo.Ui

// The hover tip a control attaches: lay it over the control (anchors.fill: parent). It takes no clicks; the
// shared tip centre shows the bubble after the hover delay. In preview mode no anchor is laid.
Item {
    id: root
    property string text
    property string shortcut
    Accessible.description: text

    Loader {
        anchors.fill: parent
        active: !Theme.previewMode
        sourceComponent: TipAnchor {
            id: anchor
            text: root.text /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            shortcut: root.shortcut /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            HoverHandler {
                onHoveredChanged: hovered ? anchor.pointerEntered() : anchor.pointerExited()
            }
        }
    }
}
