pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The rolling teleprompter: a window `maxHeight` tall in which the script moves up at the pace's speed. The stage
// keeps the maths and says what to draw: one linear animation per stretch of rolling, a short glide per jump,
// else the content held where it was pinned. The content fades out where it is cut at the top (34 points) or the
// bottom (30 points); the pointer resting on it holds the roll, and the wheel over it nudges the text.
Item {
    id: root
    required property IslandState island
    required property IslandScript script
    property IslandBrief brief: null
    property Item boundary: null
    property real maxHeight: 200
    property real typeScale: 1
    readonly property alias stage: stage
    implicitHeight: maxHeight
    height: maxHeight
    clip: true

    PrompterStage {
        id: stage
        island: root.island
        stageHeight: root.height
        reduceMotion: Theme.reduceMotion
        onPinned: (offset) => { roll.stop(); glide.stop(); mover.y = -offset }
        onRollStarted: (from, to, seconds) => {
            glide.stop()
            roll.from = -from
            roll.to = -to
            roll.duration = Math.max(1, seconds * 1000)
            roll.restart()
        }
        onGlided: (from, to, seconds) => {
            glide.from = -from
            glide.to = -to
            glide.duration = seconds * 1000
            glide.restart()
        }
        onShown: (fade) => { if (fade && !Theme.previewMode) fadeIn.restart(); else mover.opacity = 1 }
    }
    NumberAnimation { id: roll; target: mover; property: "y"; easing.type: Easing.Linear }
    NumberAnimation { id: glide; target: mover; property: "y"; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.9, 0.25, 1.0, 1, 1] }
    NumberAnimation { id: fadeIn; target: mover; property: "opacity"; from: 0; to: 1; duration: 120 }

    Item {
        id: mover
        width: root.width
        height: Math.max(content.implicitHeight + 30, root.height)
        // The first lines show at once; a roll that starts further down shows once it is placed.
        opacity: root.island.scrollLine === 0 ? 1 : 0
        ScriptContent {
            id: content
            width: parent.width
            script: root.script
            brief: root.brief
            boundary: root.boundary
            typeScale: root.typeScale
            onImplicitHeightChanged: measure.restart()
        }
    }
    // After the rows are laid out: the content's height with its 30-point foot, and its prompts' tops.
    Timer { id: measure; interval: 0; onTriggered: root.measureNow() }
    function measureNow() {
        const tops = content.tops()
        stage.reportLayout(content.implicitHeight + 30, tops)
    }
    Component.onCompleted: measureNow()

    // The edge fades, in the island's black.
    Rectangle {
        width: root.width
        height: 34
        opacity: stage.edgeTop ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        gradient: Gradient {
            GradientStop { position: 0; color: "black" }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        y: root.height - height
        width: root.width
        height: 30
        opacity: stage.edgeBottom ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: "black" }
        }
    }

    HoverHandler { onHoveredChanged: root.island.hoverScript(hovered) }
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            const precise = event.pixelDelta.y !== 0
            stage.wheel(precise ? event.pixelDelta.y : event.angleDelta.y / 120, precise)
        }
    }
    Component.onDestruction: if (root.island) root.island.hoverScript(false)
}
