pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The people to invite: the addresses so far as chips over a one-line field, then up to three suggestions.
// Return, a comma or a semicolon turn the typed text into chips; leaving the field commits a draft that looks
// like an address; Backspace in an empty field removes the last chip.
Column {
    id: root
    required property SchedulerView view
    readonly property bool focused: input.activeFocus
    readonly property alias input: input
    spacing: 8

    Rectangle {
        id: box
        width: root.width
        height: entry.height + 16
        radius: 8
        color: Env.colors.surface
        border.width: root.focused ? 1.5 : 1
        border.color: root.focused ? Env.colors.accent : Env.colors.lineStrong
        Behavior on border.color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }

        Column {
            id: entry
            x: 10
            y: 8
            width: box.width - 20
            spacing: 8
            ChipFlow {
                id: chips
                objectName: "inviteeChips"
                visible: root.view.invitees.count > 0
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.view.invitees
                    delegate: InviteeChip {
                        objectName: "invitee:" + email
                        onRemove: root.view.removeInvitee(email)
                    }
                }
            }
            Row {
                width: parent.width
                height: 22
                spacing: 7
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "person.badge.plus"
                    pointSize: 11
                    color: Env.colors.muted2
                }
                Item {
                    width: parent.width - 18
                    height: parent.height
                    TextInput {
                        id: input
                        objectName: "inviteeInput"
                        visible: !Env.unscrolled
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        font: Theme.body
                        color: Env.colors.ink
                        clip: true
                        selectByMouse: true
                        selectionColor: Env.colors.accentTint
                        Component.onCompleted: text = root.view.draft
                        onTextEdited: root.view.draftEdited(text)
                        onAccepted: root.view.commitDraft()
                        onActiveFocusChanged: if (!activeFocus) root.view.leftField()
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Backspace && text.length === 0)
                                event.accepted = root.view.backspace()
                        }
                        Keys.onReturnPressed: (event) => { root.view.commitDraft(); event.accepted = true }
                        Keys.onEnterPressed: (event) => { root.view.commitDraft(); event.accepted = true }
                        Text {
                            textFormat: Text.PlainText
                            visible: input.text.length === 0
                            anchors.fill: parent
                            text: "Add invitees by email"
                            font: Theme.body
                            color: Env.colors.muted2
                        }
                        Connections {
                            target: root.view
                            function onChanged() {
                                if (input.text !== root.view.draft)
                                    input.text = root.view.draft
                            }
                        }
                    }
                    Text {
                        visible: Env.unscrolled
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        text: root.view.draft.length > 0 ? root.view.draft : "Add another invitee"
                        textFormat: Text.PlainText
                        font: Theme.body
                        color: root.view.draft.length > 0 ? Env.colors.ink : Env.colors.muted2
                    }
                }
            }
        }
    }
    ChipFlow {
        objectName: "suggestionChips"
        visible: root.view.suggestions.count > 0
        width: root.width
        spacing: 6
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        Repeater {
            model: root.view.suggestions
            delegate: SuggestionChip {
                objectName: "suggestion:" + email
                onAdd: root.view.addSuggestion(email)
            }
        }
    }
}
