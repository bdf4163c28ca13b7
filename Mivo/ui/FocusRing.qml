import QtQuick
import Mivo.Ui

// The keyboard's focus ring around the control it fills: 2 points of accent just outside the edge, following
// the control's corner radius. Shown only while `shown` (the control's KeyboardFocus.shown), so a click or a
// still picture never draws it. A control that fills a clipping list edge to edge (a tab of a strip as tall as
// its list) sets `inside`: the ring then sits just within its edge, where the clip cannot cut it.
Rectangle {
    property bool shown: false
    // The control's own corner radius.
    property real controlRadius: 8
    property bool inside: false
    readonly property real gap: 2
    anchors.fill: parent
    anchors.margins: inside ? gap : -(gap + border.width)
    radius: inside ? Math.max(0, controlRadius - gap) : controlRadius > 0 ? controlRadius + gap + border.width : 0
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Env.colors.accent
    z: 100
}
