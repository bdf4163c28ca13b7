import QtQuick
import Mivo.Ui
import Mivo.Window

// One editable number of the time field (hour or minute) with its stepper. Typing is filtered at once (only
// numerals, at most two, capped at `highest`) and every accepted value is committed at once; Up and Down step,
// Return ends editing. Leaving the segment shows the model's value again.
Row {
    id: root
    required property SchedulerView view
    property string display
    property int highest: 59
    readonly property bool editing: input.activeFocus
    readonly property alias input: input
    signal up()
    signal down()
    signal commit(int value)
    spacing: 4

    function endEditing() { input.focus = false }

    Rectangle {
        width: 62 + 8
        height: 48
        anchors.verticalCenter: parent.verticalCenter
        radius: 8
        color: input.activeFocus ? Env.colors.accentTint : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        TextInput {
            id: input
            visible: !Env.unscrolled
            anchors.centerIn: parent
            width: 62
            horizontalAlignment: TextInput.AlignHCenter
            font: Theme.uiFont(36, 700)
            color: Env.colors.ink
            selectByMouse: true
            selectionColor: Env.colors.accentTint
            Component.onCompleted: text = root.display
            onTextEdited: {
                const r = root.view.filterSegment(text, root.highest)
                if (r.text !== text)
                    text = r.text
                if (r.commit >= 0)
                    root.commit(r.commit)
            }
            onActiveFocusChanged: if (!activeFocus) text = root.display
            Keys.onUpPressed: (event) => { root.up(); event.accepted = true }
            Keys.onDownPressed: (event) => { root.down(); event.accepted = true }
            Keys.onReturnPressed: (event) => { root.endEditing(); event.accepted = true }
            Keys.onEnterPressed: (event) => { root.endEditing(); event.accepted = true }
        }
        Text {
            visible: Env.unscrolled
            anchors.centerIn: parent
            width: 62
            horizontalAlignment: Text.AlignHCenter
            text: root.display
            textFormat: Text.PlainText
            font: Theme.uiFont(36, 700)
            color: Env.colors.ink
        }
    }
    onDisplayChanged: if (!input.activeFocus) input.text = display
    TimeStepper {
        anchors.verticalCenter: parent.verticalCenter
        onUp: root.up()
        onDown: root.down()
    }
}
