// The consent prompt: the question, what would be sent (plain text, as it is), the checkbox and two buttons.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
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
    onClosing: prompt.answer(false, false)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        // Return answers with the default button and Escape with "Don't Send", wherever the focus is inside (the
        // buttons take only Space; the read-only report passes these keys on).
        Keys.onReturnPressed: root.prompt.answer(true, automatic.checked)
        Keys.onEnterPressed: root.prompt.answer(true, automatic.checked)
        Keys.onEscapePressed: root.prompt.answer(false, false)

        Label {
            text: root.prompt.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 15
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Label {
            text: root.prompt.informative
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.preferredWidth: 420
            Layout.preferredHeight: 150
            TextArea {
                text: root.prompt.report
                textFormat: TextEdit.PlainText
                readOnly: true
                font.family: "monospace"
                font.pointSize: 10
                padding: 4
                background: Rectangle { border.width: 1; border.color: "#8e8e93"; color: "transparent" }
            }
        }
        CheckBox {
            id: automatic
            text: root.prompt.checkbox
            checked: false
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                text: root.prompt.dontSendButton
                onClicked: root.prompt.answer(false, false)
            }
            Button {
                text: root.prompt.sendButton
                highlighted: true
                focus: true
                onClicked: root.prompt.answer(true, automatic.checked)
            }
        }
    }
}
