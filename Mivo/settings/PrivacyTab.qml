import QtQuick
import Mivo.Ui
import Mivo.Settings

// The Privacy tab: where the library lives and how big it is, crash reports, and the models' credits.
Column {
    id: root
    required property SettingsPage page
    spacing: 32

    SettingsGroup {
        width: root.width
        title: "Privacy"
        icon: "lock.fill"
        hue: Theme.Teal
        Item {
            width: parent.width
            height: Math.max(data.implicitHeight, show.height) + 24
            IconBadge { id: lockBadge; anchors.verticalCenter: parent.verticalCenter; symbol: "lock.fill"; hue: Theme.Green; size: 32 }
            Column {
                id: data
                anchors.verticalCenter: parent.verticalCenter
                x: lockBadge.width + 12
                width: parent.width - x - 12 - show.width
                spacing: 3
                Text { text: "Everything stays on " + DesktopText.thisComputer; textFormat: Text.PlainText; font: Theme.bodyStrong; color: Env.colors.ink }
                Text {
                    width: parent.width
                    text: "Recordings, transcripts and summaries are made and kept here. Mivo has no server that receives them."
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
                Text { objectName: "storageLine"; width: parent.width; text: root.page.storageLine; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted2; elide: Text.ElideMiddle }
            }
            SecondaryButton { id: show; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: "Show my data"; onClicked: root.page.showMyData() }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Crash reports"
            detail: "After a crash or freeze, send the error, Mivo's version and your " + DesktopText.computer + "'s model. Never your meetings."
            leading: IconBadge { symbol: "ladybug"; hue: Theme.Orange; size: 32 }
            control: MenuPicker {
                width: 190
                selection: root.page.values.crashReports
                entries: [{ value: "ask", text: "Ask each time" }, { value: "always", text: "Send automatically" },
                          { value: "never", text: "Never send" }]
                onPicked: (value) => root.page.set("crashReports", value)
            }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Models that run on " + DesktopText.thisComputer
            detail: root.page.modelsCredit
            leading: IconBadge { symbol: "person.2.wave.2"; hue: Theme.Slate; size: 32 }
            control: SecondaryButton { text: "Notices"; onClicked: root.page.revealNotices() }
        }
    }
}
