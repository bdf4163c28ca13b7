import QtQuick
import Mivo.Ui
import Mivo.Tour

// Home's offer of the tour, padded 30 points in a frame 860 points wide on the page background.
Rectangle {
    id: root
    width: 860
    height: offer.implicitHeight + 60
    color: Env.colors.bg
    TourOfferRow {
        id: offer
        x: 30
        y: 30
        width: root.width - 60
    }
}
