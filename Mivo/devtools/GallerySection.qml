import QtQuick
import Mivo.Ui

// One labelled block of a preview gallery.
Column {
    id: root
    property string title
    default property alias content: body.data
    spacing: 10
    Text {
        text: root.title
        textFormat: Text.PlainText
        font: Theme.overline
        color: Env.colors.muted
    }
    Flow {
        id: body
        width: 1000
        spacing: 14
    }
}
