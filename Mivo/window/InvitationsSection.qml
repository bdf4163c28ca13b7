pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// "Scheduled with you": the invitations with who brought them; hovering a card swaps its time for Hide and
// Prepare, and a click elsewhere on it prepares.
Column {
    id: root
    required property WindowModel model
    spacing: 10
    Row {
        spacing: 8
        Overline { text: "Scheduled with you"; hue: Theme.Slate; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: count.implicitWidth + 12
            height: count.implicitHeight + 2
            radius: height / 2
            color: Env.colors.surface2
            Text { id: count; textFormat: Text.PlainText; anchors.centerIn: parent; text: root.model.invitations.count; font: Theme.captionStrong; color: Env.colors.muted }
        }
    }
    Rectangle {
        width: parent.width
        height: list.implicitHeight + 12
        radius: 14
        color: Env.colors.card
        border.color: Env.colors.ring
        border.width: 1
        Column {
            id: list
            x: 6
            y: 6
            width: parent.width - 12
            Repeater {
                model: root.model.invitations
                delegate: Column {
                    id: entry
                    required property int index
                    required property string meetingId
                    required property string title
                    required property string attribution
                    required property string when
                    required property string detail
                    required property bool isNew
                    required property bool needsReply
                    required property var faces
                    width: list.width
                    Rectangle { visible: entry.index > 0; x: 64; width: parent.width - 64; height: 1; color: Env.colors.line }
                    Item {
                        id: card
                        width: parent.width
                        height: 56
                        readonly property bool hovering: hover.hovered
                        Rectangle { anchors.fill: parent; radius: 10; color: card.hovering ? Env.colors.surface : "transparent" }
                        HoverHandler { id: hover }
                        TapHandler { onTapped: root.model.openInvitation(entry.meetingId) }
                        AvatarStack {
                            id: avatars
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            faces: entry.faces
                            size: 30
                            max: 4
                        }
                        Column {
                            x: 12 + 40 + 13
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - trailing.width - 24
                            spacing: 3
                            Row {
                                spacing: 7
                                Text {
                                    text: entry.title
                                    textFormat: Text.PlainText
                                    font: Theme.bodyStrong
                                    color: Env.colors.ink
                                    elide: Text.ElideRight
                                    width: Math.min(implicitWidth, 320)
                                }
                                StatusPill { visible: entry.isNew; text: "New"; kind: StatusKind.Ready; filled: true }
                                StatusPill { visible: entry.needsReply; text: "Needs a reply"; kind: StatusKind.Warning }
                            }
                            Text {
                                text: entry.attribution
                                textFormat: Text.PlainText
                                font: Theme.caption
                                color: Env.colors.muted
                                elide: Text.ElideRight
                                width: parent.width
                            }
                        }
                        Item {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(details.implicitWidth, actions.implicitWidth)
                            height: details.implicitHeight
                            Column {
                                id: details
                                anchors.right: parent.right
                                opacity: card.hovering ? 0 : 1
                                spacing: 2
                                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
                                Text { anchors.right: parent.right; text: entry.when; textFormat: Text.PlainText; font: Theme.uiFont(12.5, 500); color: Env.colors.ink }
                                Text { anchors.right: parent.right; text: entry.detail; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted }
                            }
                            Row {
                                id: actions
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                opacity: card.hovering ? 1 : 0
                                enabled: card.hovering
                                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
                                TertiaryButton { text: "Hide"; onClicked: root.model.hideInvitation(entry.meetingId) }
                                TertiaryButton { text: "Prepare"; tinted: true; onClicked: root.model.openInvitation(entry.meetingId) }
                            }
                        }
                    }
                }
            }
        }
    }
}
