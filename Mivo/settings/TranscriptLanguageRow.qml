import QtQuick
import Mivo.Ui
import Mivo.Settings

// The language calls are written in, and, while no speech model can write it, the offer of Whisper (its
// download's percent once it runs).
SettingLine {
    id: root
    required property SettingsPage page
    objectName: "transcriptLanguageRow"
    title: "Transcript language"
    detail: root.page.languageDetail
    warning: root.page.languageOffer
    control: Row {
        spacing: 12
        Text {
            visible: root.page.languageOffer && root.page.whisperPercent.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.page.whisperPercent
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
        }
        SecondaryButton {
            visible: root.page.languageOffer && root.page.whisperPercent.length === 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.page.whisperOfferTitle
            onClicked: root.page.getWhisper()
        }
        MenuPicker {
            objectName: "languagePicker"
            anchors.verticalCenter: parent.verticalCenter
            width: 180
            entries: root.page.languageEntries
            selection: root.page.language
            onPicked: (value) => root.page.chooseLanguage(value)
        }
    }
}
