import QtQuick
import Mivo.Ui
import Mivo.Settings

// The settings' Recording group with the transcript-language row alone.
SettingsGroup {
    id: root
    required property SettingsPage page
    title: "Recording"
    icon: "record.circle"
    hue: Theme.Red
    TranscriptLanguageRow { width: parent.width; page: root.page }
}
