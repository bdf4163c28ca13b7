import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The list's header and delegates reach this file's objects by id: Qt 6.4's views and Loaders take no bound
// components here.
// qmllint disable unqualified
// The content item names its parts by id, so it is made at once rather than deferred (it is always shown).
// qmllint disable deferred-property-id

// The voices still without a name, one row each: how many lines each said, and "Name Speaker N".
Column {
    id: root
    required property RecordingTab tab
    readonly property var hues: [Theme.Pink, Theme.Orange, Theme.Teal, Theme.Violet, Theme.Amber, Theme.Green]
    spacing: 10
    topPadding: 8
    bottomPadding: 8

    Repeater {
        model: root.tab.waitingVoices
        delegate: Item {
            id: voiceRow
            required property var modelData
            width: root.width
            height: nameButton.height
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: Env.colors.hueFill(root.hues[voiceRow.modelData.hue])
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
                onClicked: naming.open()
                Popup {
                    id: naming
                    y: -height - 6
                    x: parent.width - width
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
                    function save() {
                        if (root.tab.nameVoice(voiceRow.modelData.id, field.text))
                            naming.close()
                    }
                    contentItem: Column {
                        spacing: 12
                        Text {
                            text: "Who is Speaker " + voiceRow.modelData.number + "?"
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
        }
    }
}
