pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The transient capsule at the foot of the main window: the status of a success or failure with its Undo and
// link offers. It lets clicks through unless it carries a button; then the whole capsule takes every press, so a
// press on an offer (or beside it) never reaches the page row that lies under the toast as well.
Item {
    id: root
    required property ToastState toast
    readonly property bool dark: Env.dark
    width: capsule.width
    height: capsule.height
    opacity: toast.showing ? 1 : 0
    visible: opacity > 0
    enabled: toast.hasAction
    transform: Translate { y: root.toast.showing ? 0 : 8; Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } } }
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    BoxShadow {
        anchors.fill: capsule
        radius: capsule.radius
        blur: 12
        offsetY: 4
        color: Qt.rgba(0, 0, 0, root.dark ? 0.22 : 0.10)
    }
    Rectangle {
        id: capsule
        width: row.implicitWidth + 32
        height: row.implicitHeight + 20
        radius: height / 2
        color: root.dark ? Qt.rgba(0.24, 0.24, 0.24, 1) : Qt.rgba(238 / 255, 238 / 255, 241 / 255, 1)
        border.width: 1
        border.color: root.dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.08)
        // Takes the presses the offers leave (the capsule's padding, the text); a tap handler would only watch
        // them pass on to the page.
        MouseArea { anchors.fill: parent }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: root.toast.isError ? "exclamationmark.circle.fill" : "checkmark.circle.fill"
                pointSize: 15
                color: root.toast.isError ? Env.colors.red : Env.colors.green
            }
            Text {
                objectName: "statusToastText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.toast.text
                textFormat: Text.PlainText
                font: Theme.uiFont(13, 500)
                color: root.dark ? "white" : Env.colors.ink
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 420)
            }
            Repeater {
                model: [root.toast.hasUndo ? "Undo" : "", root.toast.linkTitle]
                delegate: Row {
                    id: offer
                    required property string modelData
                    required property int index
                    visible: modelData.length > 0
                    spacing: 10
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    Rectangle {
                        width: 1
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.12)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: offer.modelData
                        textFormat: Text.PlainText
                        font: Theme.uiFont(13, 600)
                        color: root.dark ? Qt.rgba(141 / 255, 176 / 255, 1, 1) : Env.colors.accent
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            cursorShape: Qt.PointingHandCursor
                            onClicked: offer.index === 0 ? root.toast.undo() : root.toast.openLink()
                        }
                    }
                }
            }
        }
    }
    Shortcut {
        sequences: [StandardKey.Undo] /* Qt 6.4's qmllint misses QtQuick's StandardKey */ // qmllint disable unqualified
        enabled: root.toast.showing && root.toast.hasUndo
        onActivated: root.toast.undo()
    }
}
