import QtQuick
import Mivo.Ui

// The brand mark at 600 points, alive (still in pictures), padded 20 points on white.
Rectangle {
    color: "white"
    implicitWidth: 640
    implicitHeight: 640
    MivoMark {
        x: 20
        y: 20
        width: 600
        height: 600
        notch: 1
        eyes: 1
        look: Qt.point(0, 0)
        listening: false
        alive: true
    }
}
