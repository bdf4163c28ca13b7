import QtQuick
import Mivo.Ui
import Mivo.Window
import Mivo.Tour

// The setup tour's layer over the main window's page at its size (1060 × 720), nothing drawn outside it. Once the
// page is laid out the layer finds the stop's target on it, as it does over the main window.
Item {
    id: root
    required property WindowModel model
    required property FirstRunLayerWindow tourLayer
    required property ToastState toast
    property string section: "home"
    width: 1060
    height: 720
    clip: true
    function settle() { root.tourLayer.placeOn(shell) }
    MainShell {
        id: shell
        width: root.width
        height: root.height
        model: root.model
        toast: root.toast
        section: root.section
    }
    TourLayerView {
        anchors.fill: parent
        tourLayer: root.tourLayer
    }
}
