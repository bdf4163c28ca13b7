pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The appearance step's card: three looks as miniature windows; a choice shows at once in the window behind.
FirstRunCard {
    id: root
    required property FirstRun run
    contentWidth: 536
    Column {
        width: 536
        spacing: 0
        FirstRunTitle { width: parent.width; title: "Choose your look."; line: "Change it any time in Settings." }
        Item { width: 1; height: 14 }
        Row {
            id: options
            spacing: 10
            Repeater {
                model: [
                    { choice: "system", name: "System", detail: "Matches your desktop" },
                    { choice: "light", name: "Light", detail: "Always light" },
                    { choice: "dark", name: "Dark", detail: "Always dark" }
                ]
                Item {
                    id: option
                    required property var modelData
                    readonly property bool selected: root.run.appearance === modelData.choice
                    objectName: "appearance-" + modelData.choice
                    width: 172
                    height: thumbFrame.height + 8 + nameText.height
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.name + ", " + modelData.detail
                    Accessible.checked: selected
                    // Each look is a stop of Tab and Shift+Tab, Left and Right move between them; Space chooses.
                    // Return stays the card's: it goes on, whichever look holds the keyboard.
                    activeFocusOnTab: true
                    KeyboardFocus.list: options
                    KeyboardFocus.returnPresses: false
                    KeyboardFocus.onActivated: root.run.chooseAppearance(option.modelData.choice)
                    Rectangle {
                        id: thumbFrame
                        width: 172
                        height: 112
                        radius: 10
                        color: "transparent"
                        border.width: 2
                        border.color: option.selected ? Env.colors.accent : "transparent"
                        Behavior on border.color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs } }
                        Item {
                            x: 4
                            y: 4
                            width: 164
                            height: 104
                            clip: true
                            AppearanceThumb { anchors.fill: parent; choice: option.modelData.choice }
                            Rectangle { anchors.fill: parent; radius: 6; color: "transparent"; border.width: 1; border.color: Qt.rgba(0, 0, 0, 0.1) }
                        }
                    }
                    Text {
                        id: nameText
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: thumbFrame.bottom
                        anchors.topMargin: 8
                        text: option.modelData.name
                        font: option.selected ? Theme.bodyStrong : Theme.body
                        color: option.selected ? Env.colors.accentInk : Env.colors.ink
                    }
                    FocusRing { shown: option.KeyboardFocus.shown; controlRadius: 10 }
                    MouseArea { anchors.fill: parent; onClicked: root.run.chooseAppearance(option.modelData.choice) }
                }
            }
        }
        Item { width: 1; height: 14 }
        Item {
            width: parent.width
            height: continueButton.height
            TertiaryButton {
                x: -8
                anchors.verticalCenter: parent.verticalCenter
                text: "Back"
                symbol: "chevron.left"
                onClicked: root.run.goFirstRun(root.run.step - 1)
            }
            PrimaryButton {
                id: continueButton
                objectName: "appearanceContinue"
                anchors.right: parent.right
                implicitWidth: returnLabel.implicitWidth + 28
                onClicked: root.run.goFirstRun(root.run.step + 1)
                ReturnKeyLabel { id: returnLabel; title: "Continue" }
            }
        }
    }
}
