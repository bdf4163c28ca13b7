import QtQuick
import Mivo.Ui

// A 1-point rule in the line colour, as wide as offered.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Env.colors.line
}
