import QtQuick
import Mivo.Ui

// A rounded, filled single-line field with an optional leading symbol; its ring turns accent (1.5 points) while
// focused, lineStrong (1 point) otherwise, fading between them. In a still picture (`Env.unscrolled`) the text,
// or the placeholder in muted2, is drawn as plain text.
Item {
    id: root
    property string placeholder
    property alias text: input.text
    property string icon
    // Gallery state: draw the focused ring.
    property bool previewFocused: false
    readonly property bool still: Env.unscrolled
    // A still picture cannot take focus, so it draws the unfocused ring unless a gallery asks otherwise.
    readonly property bool focusedNow: (input.activeFocus && !still) || previewFocused
    implicitWidth: 240
    implicitHeight: 34
    height: 34
    // Gives the text itself the keyboard focus (the field is no focus scope of its own).
    function takeFocus() { input.forceActiveFocus() }
    // Return in the field.
    signal accepted()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Env.colors.surface
        border.width: root.focusedNow ? 1.5 : 1
        border.color: root.focusedNow ? Env.colors.accent : Env.colors.lineStrong
        Behavior on border.color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        Behavior on border.width { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Row {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 7
        SymbolImage {
            id: glyph
            visible: root.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            pointSize: 12
            color: Env.colors.muted2
        }
        Item {
            width: row.width - (glyph.visible ? glyph.width + row.spacing : 0)
            height: row.height
            TextInput {
                id: input
                visible: !root.still
                // Tab and Shift-Tab move between the fields of a form, as they do on this desktop.
                activeFocusOnTab: true
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                font: Theme.body
                color: Env.colors.ink
                selectionColor: Env.colors.accentTint
                selectedTextColor: Env.colors.ink
                clip: true
                onAccepted: root.accepted()
                Text {
                    visible: input.text.length === 0
                    anchors.fill: parent
                    text: root.placeholder
                    textFormat: Text.PlainText
                    font: Theme.body
                    // The platform's placeholder colour.
                    color: Env.colors.muted2
                    elide: Text.ElideRight
                }
            }
            Text {
                visible: root.still
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: input.text.length > 0 ? input.text : root.placeholder
                textFormat: Text.PlainText
                font: Theme.body
                color: input.text.length > 0 ? Env.colors.ink : Env.colors.muted2
                elide: Text.ElideRight
            }
        }
    }
}
