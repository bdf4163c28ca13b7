pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The island's files: Documents and Links as cards two to a row, Media as tiles four to a row, each section
// with its full count and "See all" / "Show less" when it holds more than its short list; "No files for this
// meeting" when there is nothing. A click opens the file in its own application or the link in the browser.
Item {
    id: root
    required property IslandState island
    property bool unscrolled: Theme.previewMode
    implicitHeight: files.empty ? emptyState.implicitHeight : holder.implicitHeight
    height: implicitHeight

    IslandFiles { id: files; island: root.island }

    IslandEmpty {
        id: emptyState
        width: root.width
        visible: files.empty
        symbol: "folder"
        title: "No files for this meeting"
        detail: "Drop images, documents or links into the meeting's Files tab before the call."
    }

    Item {
        id: holder
        visible: !files.empty
        width: root.width
        implicitHeight: root.unscrolled ? root.island.paneCeiling : scroll.implicitHeight
        height: implicitHeight
        clip: root.unscrolled
        HuggingScroll {
            id: scroll
            width: parent.width
            maxHeight: root.unscrolled ? 100000 : root.island.paneCeiling
            Column {
                x: 20
                y: 12
                width: scroll.width - 40
                spacing: 14
                Repeater {
                    model: files.sections
                    delegate: FileSection {
                        required property var modelData
                        width: parent ? parent.width : 0
                        section: modelData
                        onToggled: files.toggle(modelData.kind)
                        onOpened: (id) => files.open(id)
                    }
                }
                Item { width: 1; height: 12 - parent.spacing }
            }
        }
    }
}
