pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Mivo.Ui
import Mivo.Tour

// The tour's stage over the notch's screen, which takes no clicks: the ink drawing itself over the proposal,
// the row of pressed key caps under the notch and the pretend pointer with its press. It only shows the tour's
// state; the pretend call decides what shows and when.
Item {
    id: root
    required property FirstRunLayerWindow tourLayer
    readonly property SetupTour tour: tourLayer.tour
    // The notch's height plus 70 points.
    property real keycapsTop: 28 + 70

    Repeater {
        model: root.tour.inkStrokes
        Shape {
            id: stroke
            required property var modelData
            anchors.fill: parent
            opacity: modelData.marker ? 0.32 : 1
            property real drawn: modelData.drawn
            Behavior on drawn { enabled: !Theme.previewMode; NumberAnimation { duration: 750; easing.type: Easing.InOutCubic } }
            ShapePath {
                strokeColor: stroke.modelData.color
                strokeWidth: stroke.modelData.width
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathPolyline {
                    path: {
                        const flat = stroke.modelData.points
                        const count = Math.floor(flat.length / 2)
                        const shown = Math.max(0, Math.round(count * stroke.drawn))
                        const list = []
                        for (let i = 0; i < shown; ++i)
                            list.push(Qt.point(flat[2 * i], flat[2 * i + 1]))
                        return list
                    }
                }
            }
        }
    }

    Rectangle {
        id: plate
        objectName: "tourKeycaps"
        visible: opacity > 0
        opacity: root.tour.keycaps.length > 0 ? 1 : 0
        scale: opacity > 0 ? 1 : 0.94
        transformOrigin: Item.Top
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: 200 } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.keycapsTop
        width: caps.implicitWidth + 20
        height: caps.implicitHeight + 20
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.82)
        Row {
            id: caps
            anchors.centerIn: parent
            spacing: 6
            Repeater {
                model: root.tour.keycaps
                Rectangle {
                    id: cap
                    required property string modelData
                    width: Math.max(34, capText.implicitWidth + 16)
                    height: 34
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.14)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.18)
                    Text {
                        id: capText
                        anchors.centerIn: parent
                        text: cap.modelData
                        textFormat: Text.PlainText
                        font: Theme.uiFont(17, 600)
                        color: "white"
                    }
                }
            }
        }
    }

    Item {
        id: pointer
        objectName: "tourPointer"
        visible: root.tour.cursorShown || opacity > 0
        width: 60
        height: 60
        x: root.tour.cursorPoint.x - 30
        y: root.tour.cursorPoint.y - 30
        opacity: root.tour.cursorShown ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: 220 } }
        Behavior on x { enabled: !Theme.previewMode && !Theme.reduceMotion && root.tour.cursorShown; SpringAnimation { spring: 3; damping: 1; epsilon: 0.25 } }
        Behavior on y { enabled: !Theme.previewMode && !Theme.reduceMotion && root.tour.cursorShown; SpringAnimation { spring: 3; damping: 1; epsilon: 0.25 } }
        readonly property int presses: root.tour.cursorPresses
        onPressesChanged: press.restart()
        Rectangle {
            id: ring
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.width: 2
            border.color: "white"
            opacity: 0
        }
        Rectangle {
            id: dot
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
        }
        ParallelAnimation {
            id: press
            SequentialAnimation {
                ParallelAnimation {
                    NumberAnimation { target: ring; property: "scale"; to: 1; duration: 10 }
                    NumberAnimation { target: ring; property: "opacity"; to: 0.9; duration: 10 }
                }
                ParallelAnimation {
                    NumberAnimation { target: ring; property: "scale"; to: 3.4; duration: 500; easing.type: Easing.OutCubic }
                    NumberAnimation { target: ring; property: "opacity"; to: 0; duration: 500; easing.type: Easing.OutCubic }
                }
            }
            SequentialAnimation {
                NumberAnimation { target: dot; property: "scale"; to: 0.72; duration: 90; easing.type: Easing.InOutCubic }
                SpringAnimation { target: dot; property: "scale"; to: 1; spring: 4; damping: 0.3 }
            }
        }
    }
}
