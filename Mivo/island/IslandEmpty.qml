import QtQuick
import Mivo.Ui

// The centred empty state of the island's panes: a symbol, a title and a detail.
Item {
    id: root
    property string symbol
    property string title
    property string detail
    implicitHeight: column.implicitHeight + 28 + 24
    Column {
        id: column
        x: 40
        y: 28
        width: root.width - 80
        spacing: 6
        SymbolImage { anchors.horizontalCenter: parent.horizontalCenter; name: root.symbol; color: Theme.island.muted2; pointSize: 18 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font: Theme.islandSecondary
            color: Theme.island.ink
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.islandMeta
            color: Theme.island.muted
        }
    }
}
