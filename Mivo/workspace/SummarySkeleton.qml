pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The placeholder while a summary is written: the line of what happens now, then grey bars of the given widths
// with a band of light sweeping across them (still bars under reduced motion and in pictures).
Column {
    id: root
    property string label
    property var widths: [1.0, 0.94, 0.62, 0.85, 0.72]
    property real shift: -1.0
    readonly property bool moving: !Theme.reduceMotion && !Theme.previewMode
    spacing: 10

    Row {
        spacing: 7
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "sparkles"
            pointSize: 11
            color: Env.colors.accent
        }
        Text {
            objectName: "skeletonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: Env.colors.muted
        }
    }
    Repeater {
        model: root.widths
        delegate: Item {
            id: bar
            required property real modelData
            width: root.width
            height: 11
            Rectangle {
                width: bar.width * bar.modelData
                height: parent.height
                radius: 4
                color: Env.colors.surface2
                clip: true
                Rectangle {
                    visible: root.moving
                    x: root.shift * bar.width
                    width: 120
                    height: parent.height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.7) }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
            }
        }
    }
    NumberAnimation {
        target: root
        property: "shift"
        running: root.moving && root.OnScreen.seen
        from: -1.0
        to: 1.4
        duration: 1300
        loops: Animation.Infinite
    }
}
