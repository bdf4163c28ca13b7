pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// Home's header buttons in one of three forms: `form` 0 with symbol, title and key cap, 1 with symbol and title,
// 2 with the symbol alone. The two narrower forms show the title and shortcut in a hover tip instead.
Row {
    id: root
    required property WindowModel model
    property int form: 0
    readonly property bool tipped: form !== 0 && enabled
    spacing: 8
    Repeater {
        model: root.model.headerActions
        delegate: Item {
            id: button
            required property string symbol
            required property int hue
            required property string title
            required property string shortcut
            required property string action
            readonly property bool hasKey: root.form === 0 && button.shortcut.length > 0
            width: 12 + label.implicitWidth + (root.form === 0 ? 6 : 14)
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: button.title
            // A stop of Tab and Shift+Tab; Space, Return or Enter runs it.
            activeFocusOnTab: true
            KeyboardFocus.onActivated: root.model.run(button.action)
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: tap.pressed ? Env.colors.surface2 : hover.hovered ? Env.colors.cardHover : Env.colors.surface
                Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                border.color: Env.colors.ring
                border.width: 1
                scale: tap.pressed && !Theme.reduceMotion ? 0.96 : 1
            }
            Row {
                id: label
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolImage {
                        anchors.centerIn: parent
                        name: button.symbol
                        pointSize: 14
                        color: Env.colors.hueFill(button.hue)
                    }
                }
                Text {
                    visible: root.form < 2
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.title
                    textFormat: Text.PlainText
                    font: Theme.uiFont(13.5, 500)
                    color: Env.colors.ink
                }
                KeyCap {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.hasKey
                    shortcut: button.shortcut
                }
            }
            // Only the form on show has tips: the other two lie under it, transparent and disabled, and the
            // pointer resting on one of its buttons would otherwise raise the tip of whichever of theirs is there.
            QuickTip {
                anchors.fill: parent
                text: root.tipped ? button.title : ""
                shortcut: root.tipped ? button.shortcut : ""
            }
            FocusRing { shown: button.KeyboardFocus.shown; controlRadius: 12 }
            HoverHandler { id: hover }
            TapHandler { id: tap; onTapped: root.model.run(button.action) }
        }
    }
}
