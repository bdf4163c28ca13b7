pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window
import Mivo.Settings

// The model rows of a Home card on one rounded surface, a hair line under the text between two rows; every
// button goes to the window model.
Rectangle {
    id: root
    required property WindowModel windowModel
    required property ModelRows rows
    implicitHeight: list.implicitHeight
    radius: 10
    color: Env.colors.surface

    Column {
        id: list
        width: root.width
        Repeater {
            model: root.rows
            delegate: Column {
                id: entry
                required property int index
                required property string raw
                required property string title
                required property string line
                required property string symbol
                required property int hue
                required property string state
                required property string stateText
                required property string percent
                required property real fraction
                required property date since
                required property bool cancellable
                required property string notice
                required property string noticeAddress
                width: list.width
                Rectangle { visible: entry.index > 0; x: 54; width: parent.width - 54; height: 1; color: Env.colors.line }
                ModelRow {
                    x: 12
                    width: parent.width - 24
                    symbol: entry.symbol
                    hue: entry.hue
                    title: entry.title
                    line: entry.line
                    state: entry.state
                    stateText: entry.stateText
                    percent: entry.percent
                    fraction: entry.fraction
                    since: entry.since
                    cancellable: entry.cancellable
                    notice: entry.notice
                    noticeAddress: entry.noticeAddress
                    iconSize: 30
                    onDownload: root.windowModel.downloadModel(entry.raw)
                    onCancel: root.windowModel.cancelModelDownload(entry.raw)
                }
            }
        }
    }
}
