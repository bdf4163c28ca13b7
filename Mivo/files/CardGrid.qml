pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Files

// The cards of one section in columns at least 128 and at most 160 points wide, 12 points apart.
Flow {
    id: root
    property var cards: []
    property FilesTabModel tab: null
    readonly property int columns: Math.max(1, Math.floor((width + 12) / (128 + 12)))
    readonly property real cardWidth: Math.min(160, (width - 12 * (columns - 1)) / columns)
    spacing: 12
    Repeater {
        model: root.cards
        delegate: FileCard {
            required property var modelData
            width: root.cardWidth
            card: modelData
            tab: root.tab
        }
    }
}
