import QtQuick
import Mivo.Ui

// One open task of an earlier meeting. A click ticks it at once (check mark, struck through) and marks it done
// 0.38 s later, after which the brief no longer lists it; a second click changes nothing.
Item {
    id: root
    property string itemId
    property string task
    property string owner
    property bool ticked: false
    signal resolve()
    readonly property bool hovering: hover.hovered
    // The body font struck through, for a ticked task.
    readonly property font struck: {
        const f = Theme.body
        const spec = {family: f.family, weight: f.weight, strikeout: true}
        if (f.pixelSize > 0)
            spec.pixelSize = f.pixelSize
        else
            spec.pointSize = f.pointSize
        return Qt.font(spec)
    }
    implicitHeight: row.implicitHeight + 4

    Row {
        id: row
        y: 2
        width: parent.width
        spacing: 9
        Item {
            width: 14
            height: taskText.font.pixelSize * 1.3
            SymbolImage {
                objectName: "pendingMark"
                anchors.centerIn: parent
                name: root.ticked ? "checkmark.circle.fill" : "circle"
                pointSize: 13
                color: root.ticked ? Env.colors.hueFill(Theme.Green) : Env.colors.hueFill(Theme.Orange)
                opacity: root.ticked || root.hovering ? 1 : 0.75
                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
            }
        }
        Text {
            id: taskText
            width: Math.min(implicitWidth, row.width - 23 - (ownerText.visible ? ownerText.implicitWidth + 9 : 0))
            text: root.task
            textFormat: Text.PlainText
            font: root.ticked ? root.struck : Theme.body
            color: Env.colors.ink
            wrapMode: Text.Wrap
            lineHeight: 1.15
        }
        Text {
            id: ownerText
            visible: root.owner.length > 0
            text: root.owner
            textFormat: Text.PlainText
            font: Theme.caption
            color: Env.colors.muted2
        }
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (root.ticked)
                return
            root.ticked = true
            settle.start()
        }
    }
    Timer {
        id: settle
        interval: 380
        onTriggered: root.resolve()
    }
    // A ticked row that goes before its wait is over is still marked done.
    Component.onDestruction: {
        if (settle.running) {
            settle.stop()
            root.resolve()
        }
    }
    QuickTip { anchors.fill: parent; text: "Mark as done" }
    Accessible.role: Accessible.CheckBox
    Accessible.name: root.task
}
