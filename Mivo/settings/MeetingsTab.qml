import QtQuick
import Mivo.Ui
import Mivo.Settings
import Mivo.Workspace

// The Meetings tab: recording, the call's extras, the on-device models, the search index, the instant meeting
// link and the working hours that find-a-time keeps to.
Column {
    id: root
    required property SettingsPage page
    readonly property var v: page.values
    spacing: 32

    SettingsGroup {
        width: root.width
        title: "Recording"
        icon: "record.circle"
        hue: Theme.Red
        ToggleRow {
            width: parent.width
            title: "Call detection"
            detail: "Notices when you join a Google Meet, Zoom or Teams call."
            checked: !!root.v.callDetection
            onToggled: (on) => root.page.set("callDetection", on)
        }
        SettingDivider {}
        ToggleRow {
            objectName: "autoRecordRow"
            width: parent.width
            title: "Start recording when I join"
            detail: root.page.autoRecordDetail
            checked: !!root.v.autoRecordMeetings
            enabled: !!root.v.callDetection
            onToggled: (on) => root.page.set("autoRecordMeetings", on)
        }
        SettingDivider {}
        ToggleRow {
            objectName: "recordingDotRow"
            width: parent.width
            title: "Red dot in the tray"
            detail: root.page.recordingDotDetail
            checked: !!root.v.menuBarRecordingDot
            enabled: root.page.trayShown
            onToggled: (on) => root.page.set("menuBarRecordingDot", on)
        }
        SettingDivider {}
        SettingLine {
            objectName: "screenRow"
            width: parent.width
            title: "Screen to record"
            detail: root.page.screenDetail
            control: MenuPicker {
                width: 230
                entries: root.page.screenChoices
                selection: root.v.recordScreen
                onPicked: (value) => root.page.set("recordScreen", value)
            }
        }
        SettingDivider { visible: !root.page.ownerBuild }
        ToggleRow {
            objectName: "openAtLoginRow"
            visible: !root.page.ownerBuild
            width: parent.width
            title: "Open Mivo at login"
            detail: "So calls are noticed and recorded after a restart."
            checked: root.page.opensAtLogin
            onToggled: (on) => root.page.setOpensAtLogin(on)
            Component.onCompleted: root.page.readOpensAtLogin()
        }
        SettingDivider {}
        TranscriptLanguageRow { width: parent.width; page: root.page }
        SettingDivider {}
        SummaryModelRow { objectName: "summaryModelRow"; width: parent.width; row: root.page.summaryModelRow }
    }

    SettingsGroup {
        width: root.width
        title: "During the call"
        icon: "sparkles"
        hue: Theme.Teal
        ToggleRow {
            width: parent.width
            title: "Live Recall"
            detail: "Coming in a future version. Your setting is kept, but the feature is currently paused."
            checked: !!root.v.liveRecall
            enabled: false
        }
    }

    ModelsSettingsGroup { width: root.width; page: root.page }

    // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
    Loader {
        objectName: "searchSettings"
        readonly property bool wanted: root.page.searchHost !== null
        active: wanted
        visible: active
        width: root.width
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/SearchUi/SearchSettingsGroup.qml",
                                                        {width: Qt.binding(() => root.width), host: Qt.binding(() => root.page.searchHost)})
    }

    SettingsGroup {
        width: root.width
        title: "Instant link"
        note: root.page.newMeetingShortcutText
        icon: "link"
        hue: Theme.Green
        ToggleRow {
            width: parent.width
            title: "Copy the link"
            detail: "Ready to paste anywhere."
            checked: !!root.v.copyToClipboard
            onToggled: (on) => root.page.set("copyToClipboard", on)
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "Paste it where I'm typing"
            detail: "Into the field your cursor is in."
            checked: !!root.v.pasteIntoActiveField
            onToggled: (on) => root.page.set("pasteIntoActiveField", on)
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "Open shortcut links in my browser"
            detail: root.page.openInBrowserDetail
            checked: !!root.v.openInBrowser
            onToggled: (on) => root.page.set("openInBrowser", on)
        }
        SettingDivider { visible: !!root.v.openInBrowser }
        ToggleRow {
            objectName: "openQuietlyRow"
            visible: !!root.v.openInBrowser
            width: parent.width
            title: "Open it quietly"
            detail: root.page.openQuietlyDetail
            checked: !!root.v.openTabInBackground
            onToggled: (on) => root.page.set("openTabInBackground", on)
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "Confirm in the notch"
            detail: root.page.confirmDetail
            checked: !!root.v.showNotification
            onToggled: (on) => root.page.set("showNotification", on)
        }
    }

    SettingsGroup {
        width: root.width
        title: "Find a time"
        icon: "calendar.badge.clock"
        hue: Theme.Blue
        SettingLine {
            objectName: "workingHoursRow"
            width: parent.width
            title: "Working hours"
            detail: root.page.workingHoursDetail
            warning: root.page.workingHoursWarning
            control: Row {
                spacing: 8
                HourPicker {
                    objectName: "workdayStart"
                    anchors.verticalCenter: parent.verticalCenter
                    hour: root.v.workdayStartHour
                    labels: root.page.hourLabels
                    onHourPicked: (h) => root.page.set("workdayStartHour", h)
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "to"; textFormat: Text.PlainText; font: Theme.callout; color: Env.colors.muted }
                HourPicker {
                    objectName: "workdayEnd"
                    anchors.verticalCenter: parent.verticalCenter
                    hour: root.v.workdayEndHour
                    labels: root.page.hourLabels
                    onHourPicked: (h) => root.page.set("workdayEndHour", h)
                }
            }
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "24-hour clock"
            detail: "Times on Home, Calendar and Find a time."
            checked: !!root.v.use24HourTime
            onToggled: (on) => root.page.set("use24HourTime", on)
        }
    }
}
