import QtQuick
import Mivo.Ui

// The anchor QuickTip lays under a control, told when the pointer comes onto it and leaves it.
TipAnchor {
    id: anchor
    HoverHandler {
        onHoveredChanged: hovered ? anchor.pointerEntered() : anchor.pointerExited()
    }
}
