pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The small indeterminate progress indicator: eight ticks of falling opacity that turn (still in pictures, and
// at rest while its window is hidden).
Item {
    id: root
    property real size: 12
    property color color: Env.colors.muted
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Item {
        id: wheel
        anchors.fill: parent
        Repeater {
            model: 8
            delegate: Rectangle {
                id: tick
                required property int index
                x: (root.size - width) / 2
                y: 0
                width: Math.max(1.2, root.size / 8)
                height: root.size * 0.3
                radius: width / 2
                color: root.color
                opacity: 1 - index * 0.11
                transform: Rotation {
                    origin.x: tick.width / 2
                    origin.y: root.size / 2
                    angle: -tick.index * 45
                }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            running: !Theme.previewMode && !Theme.reduceMotion && root.OnScreen.seen
        }
    }
}
