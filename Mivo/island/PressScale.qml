import QtQuick
import Mivo.Ui

// The press feedback of the teleprompter's controls: the control shrinks to 0.94 about its centre while pressed
// (not with reduced motion). Put it inside the control; it scales its parent.
TapHandler {
    id: root
    readonly property real pressScale: pressed && !Theme.reduceMotion ? 0.94 : 1
    onPressScaleChanged: if (parent) parent.scale = pressScale
}
