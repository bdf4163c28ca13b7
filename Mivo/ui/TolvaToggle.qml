import QtQuick
import Mivo.Ui

// An on/off row: the label on the left, a 34 × 20 switch on the right; a click anywhere in the row flips it.
// The knob moves and the track colour cross-fades on the quick spring (0.12 s ease-in-out under reduced motion).
Item {
    id: root
    property string text
    property bool checked: false
    signal toggled(bool checked)
    implicitWidth: label.implicitWidth + 14 + 34
    implicitHeight: Math.max(20, label.implicitHeight)
    opacity: enabled ? 1 : 0.5
    // Tab and Shift+Tab reach it; Space, Return or Enter flips it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.flip()
    function flip() {
        root.checked = !root.checked
        root.toggled(root.checked)
    }
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: checked

    readonly property int motionMs: Theme.reduceMotion ? Theme.reducedMs : Theme.quickMs

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font: Theme.body
        color: Env.colors.ink
        elide: Text.ElideRight
    }
    Rectangle {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 20
        radius: 10
        color: root.checked ? Env.colors.accent : Env.colors.surface3
        Behavior on color {
            ColorAnimation {
                duration: root.motionMs
                easing: Theme.reduceMotion ? Theme.reducedEasing : Theme.quickEasing
            }
        }
        BoxShadow {
            anchors.fill: knob
            anchors.margins: -extent
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.18)
            blur: 1
            offsetY: 0.5
        }
        Rectangle {
            id: knob
            width: 16
            height: 16
            radius: 8
            y: 2
            x: root.checked ? track.width - width - 2 : 2
            color: "white"
            Behavior on x {
                NumberAnimation {
                    duration: root.motionMs
                    easing: Theme.reduceMotion ? Theme.reducedEasing : Theme.quickEasing
                }
            }
        }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 6 }
    MouseArea {
        anchors.fill: parent
        onClicked: root.flip()
    }
}
