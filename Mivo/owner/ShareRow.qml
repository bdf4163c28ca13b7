import QtQuick
import Mivo.Ui

// One line of the origins section: a dot in its kind's colour, the name (and a detail), the change against the
// previous period (its comparison in the tip), the count and the share of the total, the two numbers in columns
// that line up from row to row.
Item {
    id: root
    // dot, name, detail, hasDetail, hasChange, changeText, tone, tooltip, count, share
    required property var row
    implicitHeight: Math.max(name.implicitHeight, count.implicitHeight)

    Rectangle {
        id: dot
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: Env.colors.hueFill(root.row.dot)
    }
    Text {
        id: name
        anchors.verticalCenter: parent.verticalCenter
        x: dot.width + 10
        width: Math.min(implicitWidth, Math.max(0, changeText.x - 8 - x - (detail.visible ? detail.implicitWidth + 10 : 0)))
        text: root.row.name
        textFormat: Text.PlainText
        font: Theme.callout
        color: Env.colors.ink
        elide: Text.ElideMiddle
    }
    Text {
        id: detail
        visible: root.row.hasDetail
        anchors.verticalCenter: parent.verticalCenter
        x: name.x + name.width + 10
        text: root.row.detail
        textFormat: Text.PlainText
        font: Theme.caption
        color: Env.colors.muted
    }
    Text {
        id: changeText
        visible: root.row.hasChange
        anchors.verticalCenter: parent.verticalCenter
        x: count.x - 10 - (visible ? implicitWidth : 0)
        text: root.row.changeText
        textFormat: Text.PlainText
        font: Theme.caption
        color: root.row.tone === "good" ? Env.colors.hueInk(Theme.Green)
             : root.row.tone === "bad" ? Env.colors.hueInk(Theme.Red) : Env.colors.muted
        QuickTip { anchors.fill: parent; text: root.row.tooltip }
    }
    Text {
        id: count
        anchors.verticalCenter: parent.verticalCenter
        x: share.x - 10 - width
        width: Math.max(36, implicitWidth)
        horizontalAlignment: Text.AlignRight
        text: root.row.count
        textFormat: Text.PlainText
        font: Theme.callout
        color: Env.colors.ink
    }
    Text {
        id: share
        anchors.verticalCenter: parent.verticalCenter
        x: root.width - width
        width: 44
        horizontalAlignment: Text.AlignRight
        text: root.row.share
        textFormat: Text.PlainText
        font: Theme.callout
        color: Env.colors.muted
    }
}
