import QtQuick
import Mivo.Ui
import Mivo.Prompter

// One attachment as a card: its picture when it has one, an icon tile, its title and detail, and an arrow while
// hovered; a click opens it. It loads once, when it first shows.
Item {
    id: root
    required property string attachment
    required property Prompter prompter
    required property string meetingKey
    property bool dark: false
    signal opened()

    readonly property bool hovering: hover.hovered
    width: 240
    height: column.height

    AttachmentCard {
        id: card
        prompter: root.prompter
        meetingKey: root.meetingKey
        attachment: root.attachment
    }
    Component.onCompleted: card.load()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.dark ? (root.hovering ? Theme.island.control : Theme.island.surface2)
                         : (root.hovering ? Env.colors.surface2 : Env.colors.bg)
        border.width: 1
        border.color: root.dark ? Theme.island.line : Env.colors.line
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Column {
        id: column
        width: 240
        CardPicture {
            visible: card.hasPicture
            width: 240
            height: visible ? 128 : 0
            card: card
        }
        Item {
            width: 240
            height: Math.max(tile.height, texts.height) + 20
            Rectangle {
                id: tile
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                radius: 6
                color: root.dark ? Theme.island.control : Env.colors.surface2
                SymbolImage {
                    anchors.centerIn: parent
                    name: card.symbol
                    pointSize: 11
                    color: card.isLink ? (root.dark ? Theme.island.link : Env.colors.accentInk)
                                       : (root.dark ? Theme.island.ink : Env.colors.ink)
                }
            }
            Column {
                id: texts
                x: tile.x + tile.width + 9
                width: 240 - x - 10 - arrow.width - 9
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.title
                    font: Theme.uiFont(12.5, 500)
                    color: root.dark ? Theme.island.ink : Env.colors.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    visible: card.detail.length > 0
                    width: parent.width
                    text: card.detail
                    font: Theme.uiFont(11, 400)
                    color: root.dark ? Theme.island.muted : Env.colors.muted
                    elide: Text.ElideRight
                }
            }
            SymbolImage {
                id: arrow
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.up.forward"
                pointSize: 9
                color: root.dark ? Theme.island.muted : Env.colors.muted
                opacity: root.hovering ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            }
        }
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            card.open()
            root.opened()
        }
    }
}
