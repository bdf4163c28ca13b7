import QtQuick
import Mivo.Ui

// One search hit in the quick panel: its title and second line, the moment or page badge at the trailing edge,
// filled while it is the selected row. A hit that could not be opened says why in place of its second line.
Item {
    id: root
    property string title
    property string subtitle
    property string badge
    property string problem
    property bool selected: false
    readonly property bool hovered: hover.hovered
    signal clicked()
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 10
        visible: root.selected
        color: Env.dark ? Env.colors.surface3 : Env.colors.accentTint
        opacity: Env.dark ? 0.7 : 1
    }
    Column {
        id: column
        x: 12
        y: 10
        width: parent.width - 24 - (tag.visible ? tag.implicitWidth + 8 : 0)
        spacing: 3
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.uiFont(13, 500)
            color: Env.colors.ink
            elide: Text.ElideRight
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: root.problem.length > 0 ? root.problem : root.subtitle
            textFormat: Text.PlainText
            font: Theme.uiFont(12, 400)
            color: root.problem.length > 0 ? Env.colors.red : Env.colors.muted
            wrapMode: root.problem.length > 0 ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Text {
        id: tag
        visible: root.badge.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 10
        text: root.badge
        textFormat: Text.PlainText
        font: Theme.uiFont(11.5, 500)
        color: root.selected ? Env.colors.accentInk : Env.colors.muted2
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
}
