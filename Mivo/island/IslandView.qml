pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The island: collapsed, it hugs the notch (on a screen without one, a black tab with the teleprompter glyph) and
// at most shows a notice under it; expanded, it is 560 points wide with a header of panel tabs and controls, the
// chosen pane, the notice row and the resize handle. Four layers back to front: surface, collapsed glyph,
// collapsed notice row, expanded content; they fade into each other as the island opens and closes. The body
// hangs from the top centre of whatever holds the view (the 608 × 420 panel, or a preview frame of its own size).
Item {
    id: root
    required property IslandState island
    readonly property bool expanded: island.expanded
    readonly property bool reduce: Theme.reduceMotion
    readonly property bool still: Theme.previewMode
    readonly property int motionMs: reduce ? Theme.reducedMs : expanded ? Theme.islandOpenMs : Theme.islandCloseMs
    implicitWidth: island.bodyWidth
    implicitHeight: island.bodyHeight

    Item {
        id: body
        x: (root.width - width) / 2
        y: 0
        width: root.island.bodyWidth
        height: root.island.bodyHeight
        Behavior on width {
            enabled: !root.still
            NumberAnimation { duration: root.motionMs; easing: root.reduce ? Theme.reducedEasing : root.expanded ? Theme.islandOpenEasing : Theme.islandCloseEasing }
        }
        Behavior on height {
            enabled: !root.still && !root.island.resizing
            NumberAnimation { duration: root.motionMs; easing: root.reduce ? Theme.reducedEasing : root.expanded ? Theme.islandOpenEasing : Theme.islandCloseEasing }
        }

        // A click that no control takes opens the collapsed island. Off while the island is open: the controls'
        // own tap handlers share their clicks with this one, which would open again what the close orb just folded.
        TapHandler { enabled: !root.expanded; onTapped: root.island.clicked() }

        // 1. The surface: shown at once, hidden 0.26 s later with a short fade.
        NotchSurface {
            id: surface
            x: -flare
            y: 0
            width: body.width + 2 * flare
            height: body.height
            flare: root.expanded ? 14 : 6
            bottomRadius: root.expanded ? 24 : 10
            opacity: root.island.surfaceShown ? 1 : 0
            Behavior on flare { enabled: !root.still; NumberAnimation { duration: root.motionMs; easing: root.reduce ? Theme.reducedEasing : root.expanded ? Theme.islandOpenEasing : Theme.islandCloseEasing } }
            Behavior on bottomRadius { enabled: !root.still; NumberAnimation { duration: root.motionMs; easing: root.reduce ? Theme.reducedEasing : root.expanded ? Theme.islandOpenEasing : Theme.islandCloseEasing } }
            Behavior on opacity {
                enabled: !root.still
                SequentialAnimation {
                    PauseAnimation { duration: root.island.surfaceShown ? 0 : 260 }
                    NumberAnimation { duration: root.island.surfaceShown ? 0 : 80; easing: Theme.easeInEasing }
                }
            }
        }

        // 2. The collapsed glyph: on a screen without a notch, the teleprompter's scroll in the notch band.
        Item {
            width: body.width
            height: root.island.notchHeight
            visible: opacity > 0
            opacity: root.expanded ? 0 : 1
            Behavior on opacity { enabled: !root.still; ContentFade { island: root.island } }
            SymbolImage {
                anchors.centerIn: parent
                visible: !root.island.hasNotch
                name: "scroll"
                color: Theme.island.muted2
                pointSize: 10
            }
        }

        // 3. The collapsed notice row, under the notch.
        Item {
            width: body.width
            height: body.height
            clip: true
            visible: opacity > 0
            opacity: !root.expanded && root.island.hasNotice ? 1 : 0
            Behavior on opacity {
                enabled: !root.still
                SequentialAnimation {
                    PauseAnimation { duration: !root.expanded && root.island.hasNotice ? 50 : 0 }
                    NumberAnimation {
                        duration: !root.expanded && root.island.hasNotice ? 180 : 80
                        easing: !root.expanded && root.island.hasNotice ? Theme.fadeEasing : Theme.easeInEasing
                    }
                }
            }
            NoticeRow {
                id: collapsedNotice
                x: (parent.width - width) / 2
                y: root.island.notchHeight
                width: Math.max(body.width, 360)
                height: 36
                island: root.island
                Binding { target: root.island; property: "noticeWidth"; value: collapsedNotice.wantedWidth }
            }
        }

        // 4. The expanded content: header, pane, notice row, resize handle.
        IslandExpanded {
            id: content
            width: body.width
            height: body.height
            island: root.island
            clip: true
            enabled: root.expanded
            visible: opacity > 0
            opacity: root.expanded ? 1 : 0
            Behavior on opacity { enabled: !root.still; ContentFade { island: root.island } }
        }
    }
}
