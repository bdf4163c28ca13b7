// The consent prompt: the question, what would be sent (plain text, as it is), the choice to send automatically
// and two buttons, in the application's own controls.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Mivo.Ui
import Mivo.Diagnostics

Window {
    id: root
    required property CrashPromptModel prompt
    title: prompt.title
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    width: 468
    minimumWidth: 468
    height: column.implicitHeight + 48
    visible: true
    color: Env.colors.bg
    onClosing: prompt.answer(false, false)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        // Return answers with the default button and Escape with "Don't Send", wherever the focus is inside (the
        // buttons take only Space; the read-only report passes these keys on).
        focus: true
        Keys.onReturnPressed: root.prompt.answer(true, automatic.checked)
        Keys.onEnterPressed: root.prompt.answer(true, automatic.checked)
        Keys.onEscapePressed: root.prompt.answer(false, false)

        Text {
            text: root.prompt.title
            textFormat: Text.PlainText
            font: Theme.heading
            color: Env.colors.ink
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Text {
            text: root.prompt.informative
            textFormat: Text.PlainText
            font: Theme.body
            color: Env.colors.muted
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            radius: 8
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                TextArea {
                    text: root.prompt.report
                    textFormat: TextEdit.PlainText
                    // A report's lines (the system's and the machine's names, long C++ frames) wrap in the box.
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    font: Theme.mono
                    color: Env.colors.ink
                    selectByMouse: true
                    padding: 8
                    background: null
                }
            }
        }
        TolvaToggle {
            id: automatic
            objectName: "automaticToggle"
            Layout.fillWidth: true
            text: root.prompt.checkbox
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            SecondaryButton {
                objectName: "dontSendButton"
                text: root.prompt.dontSendButton
                onClicked: root.prompt.answer(false, false)
            }
            PrimaryButton {
                objectName: "sendButton"
                text: root.prompt.sendButton
                onClicked: root.prompt.answer(true, automatic.checked)
            }
        }
    }
}
