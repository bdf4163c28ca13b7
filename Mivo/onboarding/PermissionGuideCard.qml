import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The guide's card, 400 × 84 (304 when compact): the application's icon in its well, what to do on the page in
// front, and a close button; once the permission is on, "Done — Mivo is on" in green.
Item {
    id: root
    required property GuideState guide
    signal close()
    width: guide.compact ? 304 : 400
    height: 84

    BoxShadow {
        anchors.fill: surface
        anchors.margins: -extent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.18)
        blur: 8
        offsetY: 3
    }
    Rectangle { id: surface; anchors.fill: parent; radius: 20; color: Env.colors.surface }
    Item {
        id: well
        x: 13
        anchors.verticalCenter: parent.verticalCenter
        width: 58
        height: 58
        Rectangle {
            visible: root.guide.listKind && !root.guide.done
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: 1.5
            border.color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.6)
        }
        Image {
            anchors.centerIn: parent
            width: 42
            height: 42
            sourceSize.width: 84
            sourceSize.height: 84
            source: "qrc:/qt/qml/Mivo/Window/mivo.svg"
        }
    }
    Column {
        x: well.x + well.width + 14
        anchors.verticalCenter: parent.verticalCenter
        width: closeButton.x - x - 14
        spacing: 3
        Text {
            textFormat: Text.PlainText
            visible: !root.guide.done
            width: parent.width
            text: root.guide.title
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font: Theme.uiFont(14, 600)
            color: Env.colors.ink
        }
        Text {
            textFormat: Text.PlainText
            visible: !root.guide.done
            width: parent.width
            text: root.guide.line
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font: Theme.uiFont(12, 400)
            color: Env.colors.muted
        }
        Row {
            visible: root.guide.done
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; pointSize: 14; color: Env.colors.green }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "Done — Mivo is on"; font: Theme.uiFont(14, 600); color: Env.colors.green }
        }
    }
    Rectangle {
        id: closeButton
        objectName: "guideClose"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: Env.colors.surface2
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        SymbolImage { anchors.centerIn: parent; name: "xmark"; pointSize: 10; color: Env.colors.muted }
        MouseArea { anchors.fill: parent; onClicked: root.close() }
    }
    Rectangle { anchors.fill: parent; radius: 20; color: "transparent"; border.width: 1; border.color: Env.colors.ring }
}
