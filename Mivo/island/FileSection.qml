pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// One section of the files pane: its title and full count, "See all" or "Show less" when it holds more than its
// short list, and its grid (cards two to a row, media tiles four to a row, 8 points apart).
Column {
    id: root
    // The section's map (IslandFiles).
    required property var section
    readonly property bool media: section.kind === "image"
    readonly property int columns: media ? 4 : 2
    readonly property real cell: (width - 8 * (columns - 1)) / columns
    signal toggled()
    signal opened(string id)
    spacing: 8

    Item {
        width: root.width
        height: titleText.implicitHeight
        Text { id: titleText; textFormat: Text.PlainText; text: root.section.title; font: Theme.uiFont(11.5, 600); color: Theme.island.muted }
        Text {
            textFormat: Text.PlainText
            x: titleText.implicitWidth + 6
            anchors.baseline: titleText.baseline
            text: root.section.count
            font: Theme.uiFont(11.5, 400)
            color: Theme.island.muted2
        }
        Text {
            textFormat: Text.PlainText
            visible: root.section.more
            anchors.right: parent.right
            anchors.baseline: titleText.baseline
            text: root.section.expanded ? "Show less" : "See all"
            font: Theme.uiFont(11.5, 400)
            color: Theme.island.link
            TapHandler { onTapped: root.toggled() }
        }
    }

    Grid {
        columns: root.columns
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: root.section.items
            delegate: Item {
                id: cell
                required property var modelData
                width: root.cell
                height: root.media ? tile.height : card.height
                MediaTile {
                    id: tile
                    visible: root.media
                    item: cell.modelData
                    onOpened: root.opened(cell.modelData.id)
                }
                IslandFileCard {
                    id: card
                    visible: !root.media
                    item: cell.modelData
                    onOpened: root.opened(cell.modelData.id)
                }
            }
        }
    }
}
