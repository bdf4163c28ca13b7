import QtQuick
import Mivo.Ui
import Mivo.Core
import Mivo.Settings

// The settings page's parts on the page background, framed `frameWidth` points wide (0: their own width) and
// padded `padding` points: one tab's groups ("content" with `section`), the Recording group with the
// transcript-language row alone ("language"), the on-device model group ("models"), the look chooser
// ("appearance") and the Google button ("google-button", no model: a page without inputs).
Rectangle {
    id: root
    property AppModel appModel: null
    required property string part
    property string section: "general"
    property real frameWidth: 860
    property real padding: 44
    width: frameWidth > 0 ? frameWidth : holder.implicitWidth + 2 * padding
    height: holder.implicitHeight + 2 * padding
    color: Env.colors.bg

    readonly property SettingsPage settingsPage: root.appModel ? root.appModel.settingsPage : emptyPage
    SettingsPage { id: emptyPage }
    Column {
        id: holder
        x: root.padding
        y: root.padding
        width: root.frameWidth > 0 ? root.width - 2 * root.padding : implicitWidth
        SettingsContent { visible: root.part === "content"; width: holder.width; page: root.settingsPage; section: root.section }
        // Each made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
        Loader {
            readonly property bool wanted: root.part === "language"
            active: wanted
            width: holder.width
            onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Devtools/PreviewLanguageGroup.qml", {page: Qt.binding(() => root.settingsPage)})
        }
        Loader {
            readonly property bool wanted: root.part === "models"
            active: wanted
            width: holder.width
            onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Settings/ModelsSettingsGroup.qml", {page: Qt.binding(() => root.settingsPage)})
        }
        AppearancePicker { visible: root.part === "appearance"; page: root.settingsPage }
        PrimaryButton {
            visible: root.part === "google-button"
            large: true
            Row {
                spacing: 9
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    Rectangle { anchors.fill: parent; radius: 11; color: "white" }
                    GoogleGlyph { anchors.centerIn: parent; size: 13 }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Connect Google Calendar"
                    textFormat: Text.PlainText
                    font: Theme.uiFont(14, 600)
                    color: Env.colors.inkOnAccent
                }
            }
        }
    }
}
