import QtQuick
import QtQuick.Window
import Mivo.Ui
import Mivo.Island

// The flight's panel: see-through, over the notch's screen. The picture stands where the flight says, over a
// soft shadow drawn once at the animation's starting size and scaled with the picture.
Window {
    id: root
    required property NotchFlight flight
    color: "transparent"

    BoxShadow {
        id: shadow
        readonly property rect start: root.flight.startRect
        readonly property rect now: root.flight.rect
        visible: root.flight.shadowOpacity > 0 && start.width > 0 && start.height > 0
        x: now.x + now.width / 2 - width / 2
        y: now.y + now.height / 2 - height / 2
        width: start.width + 2 * extent
        height: start.height + 2 * extent
        transform: Scale {
            origin.x: shadow.width / 2
            origin.y: shadow.height / 2
            xScale: shadow.now.width / shadow.start.width
            yScale: shadow.now.height / shadow.start.height
        }
        opacity: root.flight.shadowOpacity * root.flight.opacity
        color: "black"
        radius: root.flight.radius
        blur: 20
    }
    FlightPicture {
        x: root.flight.rect.x
        y: root.flight.rect.y
        width: root.flight.rect.width
        height: root.flight.rect.height
        opacity: root.flight.opacity
        picture: root.flight.picture /* a picture the toolkit hands over as it is */ // qmllint disable type
        cornerRadius: root.flight.radius
    }
}
