import QtQuick
import Mivo.Ui

// One button of the player's controls: a white symbol centred in a square that takes clicks over its whole area,
// drawn at 0.7 and scaled to 0.94 while pressed; the tip is also its spoken label.
Item {
    id: root
    property string symbol
    property string tip
    property bool compact: false
    // The symbol's size; 0: the bar's usual size.
    property real symbolSize: 0
    signal clicked()

    implicitWidth: compact ? 24 : 28
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: root.clicked()

    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pointSize: root.symbolSize > 0 ? root.symbolSize : root.compact ? 12 : 13.5
        color: "white"
        opacity: area.pressed ? 0.7 : 1
        scale: area.pressed ? 0.94 : 1
    }
    QuickTip {
        anchors.fill: parent
        text: root.tip
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
