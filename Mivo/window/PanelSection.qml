import QtQuick
import Mivo.Ui

// A titled group of the quick panel.
Column {
    id: root
    property string title
    default property alias rows: list.data
    spacing: 2
    Text { text: root.title; textFormat: Text.PlainText; font: Theme.overline; color: Env.colors.muted; leftPadding: 8; bottomPadding: 2 }
    Column { id: list; width: root.width }
}
