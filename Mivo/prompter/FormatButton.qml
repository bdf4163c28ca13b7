import QtQuick
import Mivo.Ui

// One icon button of the format bar: the symbol at 12 points in a 26-point square, a surface2 fill while hovered,
// and after 0.35 s of hovering its help text in a dark bubble 30 points above it.
Item {
    id: root
    property string symbol
    property string help
    signal clicked()

    readonly property bool hovering: hover.hovered
    property bool showTip: false
    width: 26
    height: 26
    z: showTip ? 1 : 0
    Accessible.role: Accessible.Button
    Accessible.name: help

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.hovering ? Env.colors.surface2 : "transparent"
    }
    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pointSize: 12
        color: Env.colors.ink
    }
    HoverHandler {
        id: hover
        onHoveredChanged: {
            tipDelay.stop()
            if (hovered)
                tipDelay.start()
            else
                root.showTip = false
        }
    }
    Timer {
        id: tipDelay
        interval: 350
        onTriggered: root.showTip = true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    Rectangle {
        id: tip
        visible: opacity > 0
        opacity: root.showTip ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: -30
        width: tipText.implicitWidth + 16
        height: tipText.implicitHeight + 8
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.85)
        Text {
            id: tipText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: root.help
            font: Theme.uiFont(11.5, 500)
            color: "white"
        }
    }
}
