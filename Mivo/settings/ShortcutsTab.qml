pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Settings

// The Shortcuts tab: the eleven global shortcuts, each with its key cap, and a line under a shortcut the desktop
// refused.
Column {
    id: root
    required property SettingsPage page
    spacing: 32

    SettingsGroup {
        width: root.width
        title: "Shortcuts"
        note: root.page.shortcutsNote
        icon: "keyboard"
        hue: Theme.Violet
        Text {
            objectName: "shortcutsWarning"
            visible: text.length > 0
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            text: root.page.shortcutsWarning
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.red
            wrapMode: Text.Wrap
        }
        // By position: the rows stay while their texts change, so a key cap that records is not made again
        // (which would end its recording) when the shortcut it records is stored.
        Repeater {
            model: root.page.shortcutRows.length
            delegate: Column {
                id: entry
                required property int index
                readonly property var modelData: root.page.shortcutRows[index]
                width: parent.width
                SettingDivider { visible: entry.index > 0 }
                Item {
                    objectName: "shortcutRow:" + entry.modelData.label
                    width: parent.width
                    height: Math.max(words.implicitHeight, cap.height) + 18
                    Column {
                        id: words
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - cap.width - 12
                        spacing: 2
                        Text { text: entry.modelData.label; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink }
                        Text {
                            visible: entry.modelData.failed
                            width: parent.width
                            text: "Another app holds this shortcut \u2014 choose a different one."
                            textFormat: Text.PlainText
                            font: Theme.callout
                            color: Env.colors.red
                            wrapMode: Text.Wrap
                        }
                    }
                    ShortcutRecorder {
                        id: cap
                        objectName: "shortcutCap:" + entry.modelData.label
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        page: root.page
                        row: entry.modelData.row
                        text: entry.modelData.text
                        failed: entry.modelData.failed
                    }
                }
            }
        }
    }
}
