import QtQuick
import Mivo.Ui

// A live dot with a halo that keeps growing and fading (one pulse every 1.3 s, ease-out, never reversing).
// Occupies a square of 2.2 × size. Under reduced motion, and in still pictures, the halo rests at scale 0.55 and
// opacity 0.8; so does it while its window is hidden.
Item {
    id: root
    property color color: Env.colors.red
    property real size: 6
    readonly property bool animated: !Theme.reduceMotion && !Theme.previewMode
    width: size * 2.2
    height: size * 2.2
    implicitWidth: width
    implicitHeight: height

    Rectangle {
        id: halo
        anchors.centerIn: parent
        width: root.size * 2.2
        height: width
        radius: width / 2
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * 0.25)
        scale: 0.55
        opacity: 0.8
    }
    ParallelAnimation {
        running: root.animated && root.OnScreen.seen
        loops: Animation.Infinite
        onRunningChanged: if (!running) { halo.scale = 0.55; halo.opacity = 0.8 }
        NumberAnimation { target: halo; property: "scale"; from: 0.55; to: 1; duration: 1300; easing: Theme.fadeEasing }
        NumberAnimation { target: halo; property: "opacity"; from: 0.8; to: 0; duration: 1300; easing: Theme.fadeEasing }
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.size
        height: width
        radius: width / 2
        color: root.color
    }
}
