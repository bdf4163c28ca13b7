import QtQuick
import QtQuick.Window
import Mivo.Ui

// A system symbol by name, drawn in one colour at `pointSize` (a square of that side).
Image {
    id: root
    property string name
    property color color: "black"
    property real pointSize: 14
    width: pointSize
    height: pointSize
    fillMode: Image.PreserveAspectFit
    smooth: true
    asynchronous: false
    cache: true
    source: name.length > 0 ? Theme.symbol(name, color) : ""
    sourceSize.width: Math.ceil(pointSize * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(pointSize * Screen.devicePixelRatio)
}
