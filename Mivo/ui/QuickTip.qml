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
        // Qt 6.4's qmllint counts this file's ids as unqualified inside an inline component (the pragma that binds
        // a component to its file, ComponentBehavior: Bound, comes with 6.5); the anchor is only ever made here.
        sourceComponent: TipAnchor {
            id: anchor
            text: root.text // qmllint disable unqualified
            shortcut: root.shortcut // qmllint disable unqualified
            HoverHandler {
                onHoveredChanged: hovered ? anchor.pointerEntered() : anchor.pointerExited()
            }
        }
    }
}
