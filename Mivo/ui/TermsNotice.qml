import QtQuick
import Mivo.Ui

// The terms a model comes under, in a small muted line beside where the model is offered; a click opens the
// address where the terms are published. Shows nothing without a text.
Text {
    id: root
    // Where the terms are published; empty: the line takes no click.
    property string address
    visible: root.text.length > 0
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: 11
    font.underline: area.containsMouse && root.address.length > 0
    color: Env.colors.muted2
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.address.length > 0
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Qt.openUrlExternally(root.address)
    }
}
