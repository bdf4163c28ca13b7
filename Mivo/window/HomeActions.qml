import QtQuick
import Mivo.Ui
import Mivo.Window
// The rows are plain maps and lists of the window model, and delegates reach the view by its id.
// qmllint disable unqualified property type

// Home's header buttons (record while a call or take allows it, find a time, new meeting link), each with its
// shortcut in a key cap.
Row {
    id: root
    required property WindowModel model
    spacing: 8
    Repeater {
        model: root.model.headerActions
        delegate: Item {
            id: button
            required property var modelData
            width: label.implicitWidth + 12 + 6
            height: 32
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: tap.pressed ? Env.colors.surface2 : hover.hovered ? Env.colors.cardHover : Env.colors.surface
                border.color: Env.colors.ring
                border.width: 1
                scale: tap.pressed && !Theme.reduceMotion ? 0.96 : 1
            }
            Row {
                id: label
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.modelData.symbol
                    pointSize: 14
                    color: Env.colors.hueFill(button.modelData.hue)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.modelData.title
                    textFormat: Text.PlainText
                    font: Theme.uiFont(13.5, 500)
                    color: Env.colors.ink
                }
                KeyCap {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.modelData.shortcut.length > 0
                    shortcut: button.modelData.shortcut
                }
            }
            HoverHandler { id: hover }
            TapHandler { id: tap; onTapped: root.model.run(button.modelData.action) }
        }
    }
}
