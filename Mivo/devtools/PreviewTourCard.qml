import QtQuick
import Mivo.Ui
import Mivo.Tour

// One tour card, padded 24 points on the page background.
Rectangle {
    id: root
    required property SetupTour tour
    required property TourDriver driver
    width: card.width + 48
    height: card.height + 48
    color: Env.colors.bg
    TourCard {
        id: card
        x: 24
        y: 24
        tour: root.tour
        driver: root.driver
    }
}
