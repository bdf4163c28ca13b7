pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The expanded island's header, straddling the notch: the panel tabs on the left, and on the right the record and
// screenshot orbs while a capture is possible (else the join button of a starting call) and the close orb. Each
// side group is `island.headerSideWidth` wide; the right one takes its compact form when the full one does not fit.
Item {
    id: root
    required property IslandState island
    readonly property real side: island.headerSideWidth
    height: 26 + topPadding
    readonly property real topPadding: island.headerTopPadding

    Row {
        x: 14
        y: root.topPadding
        width: root.side
        spacing: 8
        PanelTab { visible: root.island.hasScript; island: root.island; symbol: "scroll"; panel: "script"; help: "Teleprompter" }
        PanelTab { island: root.island; symbol: "captions.bubble"; panel: "notes"; help: "Live transcript" }
        PanelTab { island: root.island; symbol: "folder.fill"; panel: "files"; help: "Files for this meeting" }
    }

    // The full join button, measured only: the right group turns compact when it would not fit.
    JoinOrb { id: measure; visible: false; island: root.island; compact: false }

    Row {
        id: trailing
        readonly property bool joinShown: !root.island.captureAvailable && root.island.hasJoinCall
        readonly property real fullWidth: (joinShown ? measure.implicitWidth + spacing : 0)
                                        + (root.island.captureAvailable ? 34 + 34 + 2 * spacing : 0)
                                        + (root.island.hasScript ? 34 + spacing : 0) + 26
        x: root.width - 14 - width
        y: root.topPadding
        spacing: 8
        layoutDirection: Qt.LeftToRight
        RecordOrb { visible: root.island.captureAvailable; island: root.island }
        ScreenshotButton { visible: root.island.captureAvailable; island: root.island }
        JoinOrb {
            visible: opacity > 0
            opacity: trailing.joinShown ? 1 : 0
            Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            island: root.island
            compact: trailing.fullWidth > root.side
        }
        PrompterPlayButton { visible: root.island.hasScript; island: root.island }
        CloseOrb { island: root.island }
    }
}
