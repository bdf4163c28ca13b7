import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The voices still without a name, one row each: how many lines each said, and "Name Speaker N", which opens the
// naming form over its button.
Column {
    id: root
    required property RecordingTab tab
    spacing: 10
    topPadding: 8
    bottomPadding: 8

    component VoiceRow: Item {
        id: voiceRow
        required property var modelData
        readonly property var hues: [Theme.Pink, Theme.Orange, Theme.Teal, Theme.Violet, Theme.Amber, Theme.Green]
        signal nameAsked(Item button)
        width: parent ? parent.width : 0
        height: nameButton.height
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Env.colors.hueFill(voiceRow.hues[voiceRow.modelData.hue])
        }
        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.StyledText
            font: Theme.body
            color: Env.colors.muted
            // The two parts are our own words and numbers, never outside text.
            text: "<font color='" + Env.colors.ink + "'>" + voiceRow.modelData.head + "</font>" + voiceRow.modelData.tail
        }
        PrimaryButton {
            id: nameButton
            objectName: "nameSpeaker" + voiceRow.modelData.number
            anchors.right: parent.right
            text: "Name Speaker " + voiceRow.modelData.number
            onClicked: voiceRow.nameAsked(nameButton)
        }
    }

    Repeater {
        model: root.tab.waitingVoices
        delegate: VoiceRow {}
        // A row only asks; the one naming form opens here for its voice.
        onItemAdded: (index, item) => {
            const row = item as VoiceRow
            row.nameAsked.connect(button => naming.openFor(row.modelData, button))
        }
    }

    Popup {
        id: naming
        property var voice: ({})
        // The asking button's top right corner in the strip; the form opens above it, right-aligned. The strip
        // stays the form's parent: the rows are made again when a voice gets its name.
        property point corner: Qt.point(0, 0)
        x: naming.corner.x - width
        y: naming.corner.y - height - 6
        width: 320
        padding: 16
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: { field.text = ""; field.takeFocus() }
        background: Rectangle {
            radius: 10
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
        }
        function openFor(voice, button) {
            naming.voice = voice
            naming.corner = button.mapToItem(root, button.width, 0)
            naming.open()
        }
        function save() {
            if (root.tab.nameVoice(naming.voice.id, field.text))
                naming.close()
        }
        // The form is the popup's own child rather than its deferred content item, so its parts are made with it.
        Column {
            width: parent.width
            spacing: 12
            Text {
                text: "Who is Speaker " + naming.voice.number + "?"
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
            }
            TolvaTextField {
                id: field
                width: parent.width
                placeholder: "Name"
                icon: "person"
                onAccepted: naming.save()
            }
            FlowChips {
                items: root.tab.candidateNames
                onPick: name => { field.text = name; naming.save() }
            }
            Item {
                width: parent.width
                height: 30
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Mivo remembers this voice on this computer."
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
                PrimaryButton {
                    anchors.right: parent.right
                    text: "Name"
                    enabled: field.text.trim().length > 0
                    onClicked: naming.save()
                }
            }
        }
    }
}
