import QtQuick
import Mivo.Ui
import Mivo.Island

// The island's teleprompter pane: the last-meeting brief card over the meeting's script as rich text, rolling on
// the stage while the roll is on, else in a scroll that hugs its height and brings the stepped prompt to the top;
// without a script the brief card alone, else "No script yet".
// In whole-page renders (`unscrolled`) the content is cut at the pane's ceiling.
Item {
    id: root
    required property IslandState island
    property bool unscrolled: Theme.previewMode
    readonly property real scaleFactor: island.prompterFontSize / 14
    readonly property bool rolls: scriptModel.hasScript && island.prompterRolling
    readonly property bool briefAlone: !scriptModel.hasScript && briefModel.shown
    implicitHeight: briefAlone ? lone.implicitHeight + 38 : !scriptModel.hasScript ? empty.implicitHeight
                                                          : rolls ? island.paneCeiling : still.implicitHeight
    height: implicitHeight

    IslandScript { id: scriptModel; island: root.island }
    IslandBrief { id: briefModel; island: root.island }

    BriefCard {
        id: lone
        visible: root.briefAlone
        x: 20
        y: 20
        width: root.width - 40
        brief: briefModel
    }
    IslandEmpty {
        id: empty
        visible: !scriptModel.hasScript && !briefModel.shown
        width: root.width
        symbol: "scroll"
        title: "No script yet"
        detail: "Write one in the meeting's Teleprompter tab."
    }
    Item {
        id: still
        visible: scriptModel.hasScript && !root.rolls
        width: root.width
        implicitHeight: root.unscrolled ? root.island.paneCeiling : scroll.implicitHeight
        height: implicitHeight
        clip: root.unscrolled
        HuggingScroll {
            id: scroll
            width: parent.width
            maxHeight: root.unscrolled ? 100000 : root.island.paneCeiling
            scrollTarget: root.island.scrollLine > 0 || root.island.scrollNonce > 0 ? root.island.scrollLine * 1000 : undefined
            scrollNonce: root.island.scrollNonce
            ScriptContent { width: parent.width; script: scriptModel; brief: briefModel; typeScale: root.scaleFactor; boundary: root }
        }
    }
    // The stage lives as long as the roll shows: when it goes it hands the reached prompt back.
    Loader {
        width: root.width
        // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
        readonly property bool wanted: root.rolls
        active: wanted
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Island/RollingScript.qml", {
            island: Qt.binding(() => root.island),
            script: scriptModel,
            brief: briefModel,
            boundary: root,
            maxHeight: Qt.binding(() => root.island.paneCeiling),
            typeScale: Qt.binding(() => root.scaleFactor)
        })
    }
}
