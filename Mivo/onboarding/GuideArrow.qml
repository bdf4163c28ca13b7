import QtQuick
import QtQuick.Shapes
import Mivo.Ui

// The guide's arrow in its 22 × 52 box, pointing up: a dashed shaft that marches towards the tip and a solid
// head, over a halo in the surface colour so it reads over any window; it bobs 4 points towards its target.
// Green once done. Still under reduced motion and in previews.
Item {
    id: root
    property bool done: false
    property real flow
    property real lift
    // Only while it can be seen: the guide's panel is made once and hidden between showings, and an animation
    // that runs on in a hidden window ticks the interface thread 60 times a second for the life of the process.
    readonly property bool moving: !Theme.reduceMotion && !Theme.previewMode && OnScreen.seen
    readonly property color ink: done ? Env.colors.green : Env.colors.accent
    width: 22
    height: 52

    NumberAnimation on flow { running: root.moving; from: 0; to: 10; duration: 700; loops: Animation.Infinite }
    SequentialAnimation on lift {
        running: root.moving
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 4; duration: 900; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 4; to: 0; duration: 900; easing.type: Easing.InOutQuad }
    }

    Shape {
        width: root.width
        height: root.height
        y: -root.lift
        ShapePath {
            strokeColor: Qt.rgba(Env.colors.surface.r, Env.colors.surface.g, Env.colors.surface.b, 0.9)
            strokeWidth: 6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 11; startY: 50
            PathLine { x: 11; y: 9 }
        }
        ShapePath {
            strokeColor: Qt.rgba(Env.colors.surface.r, Env.colors.surface.g, Env.colors.surface.b, 0.9)
            strokeWidth: 7
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 4; startY: 10
            PathLine { x: 11; y: 2 }
            PathLine { x: 18; y: 10 }
        }
        ShapePath {
            strokeColor: root.ink
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            strokeStyle: ShapePath.DashLine
            dashPattern: [2, 2]
            dashOffset: -root.flow / 2.5
            startX: 11; startY: 50
            PathLine { x: 11; y: 9 }
        }
        ShapePath {
            strokeColor: root.ink
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 4; startY: 10
            PathLine { x: 11; y: 2 }
            PathLine { x: 18; y: 10 }
        }
    }
}
