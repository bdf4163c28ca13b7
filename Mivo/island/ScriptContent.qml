import QtQuick
import Mivo.Island

// The script pane's content: the last-meeting brief card when there is one, 18 points above the rich script, with
// 20 points of padding at the sides and top and 8 at the bottom. `tops()` gives each prompt's top within the content.
Item {
    id: root
    required property IslandScript script
    property IslandBrief brief: null
    property real typeScale: 1
    property Item boundary: null
    readonly property bool briefShown: brief !== null && brief.shown
    implicitHeight: rich.y + rich.implicitHeight + 8
    height: implicitHeight
    // Laid out first: the positioners otherwise wait for the next frame.
    function tops(): var {
        for (let i = 0; i < rich.children.length; ++i)
            if (rich.children[i].forceLayout)
                rich.children[i].forceLayout()
        rich.forceLayout()
        return rich.tops().map(y => y === undefined ? null : y + rich.y)
    }
    Loader {
        id: card
        x: 20
        y: 20
        width: root.width - 40
        // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
        readonly property bool wanted: root.briefShown
        active: wanted
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Island/BriefCard.qml", {brief: Qt.binding(() => root.brief)})
    }
    RichScriptView {
        id: rich
        x: 20
        y: root.briefShown ? card.y + card.height + 18 : 20
        width: root.width - 40
        script: root.script
        typeScale: root.typeScale
        boundary: root.boundary
    }
}
