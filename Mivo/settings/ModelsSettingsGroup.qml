pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Settings

// Every on-device model with its state, in catalogue order; coming on screen reads the models' status again.
SettingsGroup {
    id: root
    required property SettingsPage page
    title: "On-device models"
    icon: "cpu"
    hue: Theme.Teal
    Component.onCompleted: if (!Theme.previewMode) page.refreshModelStatus()

    Repeater {
        model: root.page.modelRows.length
        delegate: Column {
            id: entry
            required property int index
            readonly property var modelData: root.page.modelRows[index]
            width: parent.width
            SettingDivider { visible: entry.index > 0 }
            ModelRow {
                objectName: "modelRow:" + entry.modelData.raw
                width: parent.width
                symbol: entry.modelData.symbol
                hue: entry.modelData.hue
                title: entry.modelData.title
                line: entry.modelData.line
                state: entry.modelData.state
                stateText: entry.modelData.stateText
                percent: entry.modelData.percent
                fraction: entry.modelData.fraction
                since: entry.modelData.since
                cancellable: entry.modelData.cancellable
                notice: entry.modelData.notice
                noticeAddress: entry.modelData.noticeAddress
                iconSize: 26
                onDownload: root.page.downloadModel(entry.modelData.raw)
                onCancel: root.page.cancelModelDownload(entry.modelData.raw)
            }
        }
    }
}
