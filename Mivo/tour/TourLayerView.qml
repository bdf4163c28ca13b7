import QtQuick
import QtQuick.Shapes
import Mivo.Ui
import Mivo.Tour

// The tour's layer: the dimmed overlay with a rounded hole around the stop's target, an accent ring along the
// hole, and the card of the stop (the start card while there is none) placed beside the hole. Every click that
// reaches the layer outside the card ends in the dim. Without a compositing manager the window is the card alone.
Item {
    id: root
    required property FirstRunLayerWindow tourLayer
    readonly property SetupTour tour: tourLayer.tour
    readonly property size cardSize: Qt.size(card.width, card.height)
    readonly property rect shownHole: root.tourLayer.cardOnly ? Qt.rect(0, 0, 0, 0)
                                     : root.tourLayer.shownHole(root.tour.hole, root.tour.hasHole, cardSize, Qt.size(width, height))
    readonly property bool holeShown: shownHole.width > 0 && shownHole.height > 0
    onCardSizeChanged: root.tourLayer.setCardSize(cardSize)

    // The hole glides to a new target: with a spring, or a short ease-out when the desktop asks for less motion.
    component Glide: QtObject {
        required property real to
        property real sprung: to
        property real eased: to
        readonly property real value: Theme.reduceMotion ? eased : sprung
        Behavior on sprung { enabled: !Theme.previewMode && !Theme.reduceMotion; SpringAnimation { spring: 6; damping: 1; epsilon: 0.25 } }
        Behavior on eased { enabled: !Theme.previewMode && Theme.reduceMotion; NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    readonly property Glide glideX: Glide { to: root.shownHole.x }
    readonly property Glide glideY: Glide { to: root.shownHole.y }
    readonly property Glide glideW: Glide { to: root.shownHole.width }
    readonly property Glide glideH: Glide { to: root.shownHole.height }
    readonly property real holeX: glideX.value
    readonly property real holeY: glideY.value
    readonly property real holeW: glideW.value
    readonly property real holeH: glideH.value

    // The card's way in: a quick settle after a beat's pause (a short ease-out when the desktop asks for less
    // motion); its way out: a short ease-out.
    component CardEase: SequentialAnimation {
        id: ease
        required property bool showing
        PauseAnimation { duration: ease.showing && !Theme.reduceMotion ? 50 : 0 }
        NumberAnimation {
            duration: !ease.showing ? 120 : Theme.reduceMotion ? 150 : 280
            easing.type: ease.showing && !Theme.reduceMotion ? Easing.BezierSpline : Easing.OutQuad
            easing.bezierCurve: [0.23, 1, 0.32, 1, 1, 1]
        }
    }

    // Without a compositing manager the window's transparent corners would show black: the card alone is then
    // drawn square, on its own surface and ring, over the whole window.
    Rectangle {
        anchors.fill: parent
        visible: root.tourLayer.cardOnly
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.ring
    }

    readonly property real dimOpacity: root.tour.dims && !root.tourLayer.cardOnly ? 0.34 : 0
    property real shownDim: dimOpacity
    Behavior on shownDim { enabled: !Theme.previewMode; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Shape {
        anchors.fill: parent
        visible: root.shownDim > 0
        ShapePath {
            fillRule: ShapePath.OddEvenFill
            fillColor: Qt.rgba(0, 0, 0, root.shownDim)
            strokeWidth: -1
            PathSvg {
                path: {
                    const w = root.width, h = root.height
                    let p = "M 0 0 L " + w + " 0 L " + w + " " + h + " L 0 " + h + " Z"
                    if (root.holeW <= 0 || root.holeH <= 0)
                        return p
                    const x = root.holeX, y = root.holeY, hw = root.holeW, hh = root.holeH
                    const r = Math.min(14, hw / 2, hh / 2)
                    p += " M " + (x + r) + " " + y + " L " + (x + hw - r) + " " + y
                    p += " A " + r + " " + r + " 0 0 1 " + (x + hw) + " " + (y + r)
                    p += " L " + (x + hw) + " " + (y + hh - r)
                    p += " A " + r + " " + r + " 0 0 1 " + (x + hw - r) + " " + (y + hh)
                    p += " L " + (x + r) + " " + (y + hh)
                    p += " A " + r + " " + r + " 0 0 1 " + x + " " + (y + hh - r)
                    p += " L " + x + " " + (y + r)
                    p += " A " + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
                    return p
                }
            }
        }
    }
    // The dim takes every click and wheel turn that reaches it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }
    Rectangle {
        x: root.holeX
        y: root.holeY
        width: root.holeW
        height: root.holeH
        radius: 14
        color: "transparent"
        border.width: 2
        border.color: Env.colors.accent
        opacity: root.holeShown && root.tour.dims && !root.tourLayer.cardOnly ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: 200 } }
    }

    Item {
        id: card
        objectName: "tourCard"
        readonly property point origin: root.tourLayer.cardOnly ? Qt.point(0, 0)
                                        : root.tourLayer.cardOrigin(root.tour.cardAnchor, root.tour.hasCardAnchor, Qt.size(width, height),
                                                                Qt.size(root.width, root.height))
        x: origin.x
        y: origin.y
        width: Math.max(1, loader.width)
        height: Math.max(1, loader.height)
        readonly property bool shown: !root.tour.cardWaiting
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.98
        transformOrigin: Item.Top
        enabled: shown
        Behavior on opacity { enabled: !Theme.previewMode; CardEase { showing: card.shown } }
        Behavior on scale { enabled: !Theme.previewMode; CardEase { showing: card.shown } }
        // The start card, or the card of the stops, read from its file.
        Loader {
            id: loader
            readonly property string file: root.tour.stopNumber < 0 ? "qrc:/qt/qml/Mivo/Tour/TourStartCard.qml"
                                                                    : "qrc:/qt/qml/Mivo/Tour/TourCard.qml"
            function show() {
                if (String(source) === loader.file)
                    return
                if (root.tour.stopNumber < 0)
                    setSource(loader.file, {driver: Qt.binding(() => root.tourLayer.driver)})
                else
                    setSource(loader.file, {tour: Qt.binding(() => root.tour), driver: Qt.binding(() => root.tourLayer.driver)})
            }
            onFileChanged: show()
            Component.onCompleted: show()
        }
    }
}
