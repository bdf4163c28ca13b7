import QtQuick
import Mivo.Ui

// One search result: an optional avatar, the title (a quoted passage in regular weight on up to two lines) over
// the second line, and the time or page badge at the trailing edge.
Item {
    id: root
    property string title
    property string subtitle
    property string badge
    property bool selected: false
    property bool paintsSelection: false
    property bool quote: false
    property string faceEmail
    property string faceName
    implicitHeight: Math.max(texts.implicitHeight, face.visible ? 30 : 0) + 20
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: 10
        visible: root.selected && root.paintsSelection
        color: Env.colors.dark ? Qt.rgba(Env.colors.surface3.r, Env.colors.surface3.g, Env.colors.surface3.b, 0.7)
                               : Env.colors.accentTint
    }
    PersonAvatar {
        id: face
        visible: root.faceEmail.length > 0
        email: root.faceEmail
        label: root.faceName
        size: 30
        x: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: texts
        x: face.visible ? face.x + 30 + 12 : 12
        width: badgeText.visible ? badgeText.x - 8 - x : root.width - 12 - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: root.quote ? Font.Normal : Font.Medium
            color: Env.colors.ink
            lineHeight: root.quote ? 1.15 : 1
            maximumLineCount: root.quote ? 2 : 1
            wrapMode: root.quote ? Text.Wrap : Text.NoWrap
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            color: Env.colors.muted
            elide: Text.ElideRight
        }
    }
    Text {
        id: badgeText
        visible: root.badge.length > 0
        text: root.badge
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        color: root.selected ? Env.colors.accentInk : Env.colors.muted2
        x: root.width - 12 - width
        anchors.verticalCenter: parent.verticalCenter
    }
}
