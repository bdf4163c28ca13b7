pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The island's teleprompter pane: the meeting's script as rich text, rolling on the stage while the roll is on,
// else in a scroll that hugs its height and brings the stepped prompt to the top; "No script yet" without one.
// In whole-page renders (`unscrolled`) the content is cut at the pane's ceiling.
Item {
    id: root
    required property IslandState island
    property bool unscrolled: Theme.previewMode
    readonly property real scaleFactor: island.prompterFontSize / 14
    implicitHeight: loader.implicitHeight
    height: implicitHeight

    IslandScript { id: script; island: root.island }

    Component {
        id: empty
        IslandEmpty { symbol: "scroll"; title: "No script yet"; detail: "Write one in the meeting's Teleprompter tab." }
    }
    Component {
        id: rolling
        RollingScript {
            island: root.island
            script: script
            maxHeight: root.island.paneCeiling
            scale: root.scaleFactor
        }
    }
    Component {
        id: still
        Item {
            implicitHeight: root.unscrolled ? root.island.paneCeiling : scroll.implicitHeight
            clip: root.unscrolled
            HuggingScroll {
                id: scroll
                width: parent.width
                maxHeight: root.unscrolled ? 100000 : root.island.paneCeiling
                scrollTarget: root.island.scrollLine > 0 || root.island.scrollNonce > 0 ? root.island.scrollLine * 1000 : undefined
                scrollNonce: root.island.scrollNonce
                ScriptContent { width: parent.width; script: script; scale: root.scaleFactor }
            }
        }
    }
    Loader {
        id: loader
        width: root.width
        sourceComponent: !script.hasScript ? empty : root.island.prompterRolling ? rolling : still
    }
}
