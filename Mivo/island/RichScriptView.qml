pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Island

// The island's script as read-only rich text: one flow of runs per line, 16 points (at the type scale) between
// lines, each line keyed to the stepped script by its identity (`scrollId`, prompt × 1000 + line). `tops()`
// gives the top of each prompt's first line, by prompt.
Column {
    id: root
    required property IslandScript script
    property real typeScale: 1
    // The area the marks' previews stay in.
    property Item boundary: null
    spacing: 16 * typeScale

    function tops(): var {
        const list = []
        for (let i = 0; i < children.length; ++i) {
            const row = children[i]
            if (row.ordinal === 0 && row.prompt !== undefined)
                list[row.prompt] = row.y
        }
        return list
    }

    Repeater {
        model: root.script.paragraphs
        delegate: Flow {
            id: line
            required property var modelData
            readonly property int prompt: modelData.prompt
            readonly property int ordinal: modelData.ordinal
            readonly property int scrollId: modelData.identity
            width: root.width
            spacing: 0
            Repeater {
                model: line.modelData.runs
                delegate: RunView {
                    required property var modelData
                    run: modelData
                    typeScale: root.typeScale
                    script: root.script
                    boundary: root.boundary
                    onTapped: root.script.openFirst(modelData.attachments)
                }
            }
        }
    }
}
