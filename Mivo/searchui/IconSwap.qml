import QtQuick
import Mivo.Ui

// An indicator at the trailing end of the search field entering and leaving. Shown, it is drawn as it is; hidden,
// it is scaled to a quarter about its centre, blurred by 4 points and fully transparent, so it grows, sharpens
// and fades in, and shrinks, blurs and fades out. A critically damped spring of 0.3 s carries it between the two
// (here as its curve, 0.44 s to settle); with less motion, and in pictures, it changes at once. It keeps its room
// in the row while any of it shows.
//
// The blur is a shader of our own (shaders/iconblur.frag), drawn where Qt Quick renders through the graphics
// card; the software renderer (a machine with no GPU driver) draws no shaders, so there the indicator only scales
// and fades.
Item {
    id: root
    property bool shown: true
    // The indicator itself, one item.
    default property alias content: holder.data
    readonly property Item indicator: holder.children.length > 0 ? holder.children[0] : null
    readonly property bool canBlur: GraphicsInfo.api !== GraphicsInfo.Software

    property real progress: shown ? 1 : 0
    Behavior on progress {
        enabled: !Theme.reduceMotion && !Theme.previewMode
        NumberAnimation { duration: 440; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.08, 0.45, 0.2, 1, 1, 1] }
    }

    visible: progress > 0
    implicitWidth: indicator ? indicator.width : 0
    implicitHeight: indicator ? indicator.height : 0
    width: implicitWidth
    height: implicitHeight

    Item {
        id: swap
        objectName: "swapped"
        anchors.fill: parent
        scale: 0.25 + 0.75 * root.progress
        opacity: root.progress
        Item {
            id: holder
            anchors.fill: parent
        }
        // Only while it moves: at rest the indicator is drawn straight, not through a texture.
        ShaderEffectSource {
            id: picture
            readonly property real margin: 8
            sourceItem: holder
            hideSource: blur.visible
            live: true
            sourceRect: Qt.rect(-margin, -margin, holder.width + 2 * margin, holder.height + 2 * margin)
        }
        ShaderEffect {
            id: blur
            visible: root.canBlur && root.progress > 0 && root.progress < 1
            x: -picture.margin
            y: -picture.margin
            width: holder.width + 2 * picture.margin
            height: holder.height + 2 * picture.margin
            property var source: picture
            property size step: Qt.size(1 / width, 1 / height)
            property real radius: 4 * (1 - root.progress)
            fragmentShader: "qrc:/qt/qml/Mivo/SearchUi/shaders/iconblur.frag.qsb"
        }
    }
}
