import QtQuick
import Mivo.Ui

// A gallery page: sections stacked on the window background, 32 points of margin.
Rectangle {
    id: root
    property string title
    default property alias content: sections.data
    color: Env.colors.bg
    implicitWidth: 1064
    implicitHeight: column.implicitHeight + 64
    Column {
        id: column
        x: 32
        y: 32
        spacing: 28
        Text {
            text: root.title
            textFormat: Text.PlainText
            font: Theme.title
            color: Env.colors.ink
        }
        Column {
            id: sections
            spacing: 28
        }
    }
}
