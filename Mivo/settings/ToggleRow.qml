import QtQuick
import Mivo.Ui

// A switch row: the words on the left, the switch at the trailing edge; a click anywhere on the row asks for the
// other value (`toggled`), which the page writes to the settings: the switch shows `checked` as the settings
// have it. Disabled, the row is half transparent and takes no clicks or keys.
Item {
    id: root
    property string title
    property string detail
    property bool checked: false
    signal toggled(bool checked)
    implicitHeight: Math.max(words.implicitHeight, 20) + 24
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: enabled
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: checked
    KeyboardFocus.onActivated: root.toggled(!root.checked)

    LineText {
        id: words
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 34 - 14
        title: root.title
        detail: root.detail
    }
    TolvaToggle {
        id: knob
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        checked: root.checked
        // The row is the one stop of Tab for both.
        activeFocusOnTab: false
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 8 }
    // Over the switch: its own click would flip its shown value by itself.
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.toggled(!root.checked)
    }
}
