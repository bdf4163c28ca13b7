import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Window

// The sheet that books a new meeting: the duration, the day, the start time, a title and invitees, then one
// button that books it. Every value is the scheduler's (through the view model); every control calls one of its
// operations. Escape and "Cancel" dismiss it; Return books, except where a field uses Return itself.
FocusScope {
    id: root
    required property SchedulerView view
    signal dismissed()
    width: 560
    implicitHeight: Math.max(460, column.implicitHeight)
    height: implicitHeight
    focus: true

    function dismiss() {
        root.view.dismiss()
        root.dismissed()
    }
    // Positioners lay out lazily, before the next frame; a still picture measures the sheet before any frame, so
    // every nested positioner lays out at once, deepest first.
    function layoutNow(item) {
        for (let i = 0; i < item.children.length; ++i)
            layoutNow(item.children[i])
        if (item.forceLayout)
            item.forceLayout()
    }
    Component.onCompleted: {
        root.view.shown()
        if (Env.unscrolled) {
            layoutNow(root)
            layoutNow(root)
        }
    }
    Keys.onEscapePressed: (event) => { root.dismiss(); event.accepted = true }
    Keys.onReturnPressed: (event) => { root.view.confirm(); event.accepted = true }
    Keys.onEnterPressed: (event) => { root.view.confirm(); event.accepted = true }

    Rectangle { anchors.fill: parent; color: Env.colors.bg }
    // A click on the sheet's background takes keyboard focus away from any field.
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => { root.forceActiveFocus(); mouse.accepted = false }
    }

    Column {
        id: column
        width: root.width

        // Header: the title and time zone, the duration picker.
        Item {
            id: header
            width: parent.width
            height: Math.max(titles.implicitHeight, duration.implicitHeight) + 24 + 18
            Column {
                id: titles
                x: 24
                y: 24
                spacing: 2
                Text { textFormat: Text.PlainText; text: "Find a time"; font: Theme.title; color: Env.colors.ink }
                Text {
                    objectName: "timeZoneLabel"
                    text: root.view.timeZoneLabel
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
            Segmented {
                id: duration
                objectName: "durationPicker"
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: 24
                options: [{ value: 15, title: "15m" }, { value: 30, title: "30m" }, { value: 45, title: "45m" },
                          { value: 60, title: "60m" }]
                onPicked: (value) => root.view.setDuration(value)
                Binding on selection { value: root.view.duration }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Env.colors.line }

        // Body: the request for calendar access, or the content.
        Item {
            id: body
            width: parent.width
            height: root.view.needsAccess ? access.implicitHeight + 48
                  : Env.unscrolled ? content.implicitHeight
                  : Math.max(460 - header.height - 1 - footer.height, Math.min(content.implicitHeight, 640))
            EmptyState {
                id: access
                objectName: "accessNeeded"
                visible: root.view.needsAccess
                anchors.centerIn: parent
                width: parent.width - 48
                symbol: "calendar"
                title: "Calendar access needed"
                detail: "Allow access to see when you're free."
                actionTitle: "Allow"
                onAction: root.view.requestAccess()
            }
            Flickable {
                id: scroller
                visible: !root.view.needsAccess
                anchors.fill: parent
                contentHeight: content.implicitHeight
                interactive: !Env.unscrolled && contentHeight > height
                boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                clip: !Env.unscrolled
                ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled && scroller.contentHeight > scroller.height }
                Column {
                    id: content
                    x: 24
                    width: scroller.width - 48
                    topPadding: 18
                    bottomPadding: 18
                    spacing: 22
                    DayStrip {
                        objectName: "dayStrip"
                        view: root.view
                        width: parent.width
                    }
                    DayAgenda { objectName: "dayAgenda"; view: root.view; width: parent.width }
                    TimeField { objectName: "timeField"; view: root.view; width: parent.width }
                    Rectangle { width: parent.width; height: 1; color: Env.colors.line }
                    Column {
                        width: parent.width
                        spacing: 14
                        TolvaTextField {
                            id: titleField
                            objectName: "titleField"
                            width: parent.width
                            placeholder: "Title"
                            icon: "textformat"
                            Component.onCompleted: text = root.view.title
                            onTextChanged: if (text !== root.view.title) root.view.title = text
                            Connections {
                                target: root.view
                                function onChanged() {
                                    if (titleField.text !== root.view.title)
                                        titleField.text = root.view.title
                                }
                            }
                        }
                        InviteeField { objectName: "inviteeField"; view: root.view; width: parent.width }
                        ReconnectForInvites {
                            objectName: "reconnect"
                            visible: root.view.showReconnect
                            view: root.view
                            width: parent.width
                        }
                        Row {
                            objectName: "inviteInfo"
                            spacing: 6
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.view.invitationsPossible ? "video.fill" : "envelope"
                                pointSize: 11
                                color: Env.colors.muted2
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "inviteInfoText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.view.invitationsPossible ? "Invites include a Google Meet link."
                                                                    : "Sign in with Google to email invitations."
                                font: Theme.caption
                                color: Env.colors.muted2
                            }
                        }
                    }
                }
            }
        }

        // Footer: the booking's message, Cancel and the confirm button.
        Rectangle {
            id: footer
            width: parent.width
            height: Math.max(confirm.implicitHeight, 28) + 32
            color: Qt.rgba(Env.colors.surface2.r, Env.colors.surface2.g, Env.colors.surface2.b, 0.6)
            Row {
                objectName: "footerMessage"
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                opacity: root.view.hasMessage ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
                SuccessMark {
                    visible: root.view.messageKind === "ok"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    shown: visible
                }
                Text {
                    objectName: "footerMessageText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, footer.width - 48 - cancel.width - confirm.width - 40)
                    elide: Text.ElideRight
                    text: root.view.messageText
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: root.view.messageKind === "ok" ? Env.colors.green
                         : root.view.messageKind === "error" ? Env.colors.red : Env.colors.muted
                }
            }
            SecondaryButton {
                id: cancel
                objectName: "cancelButton"
                anchors.right: confirm.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Cancel"
                onClicked: root.dismiss()
            }
            PrimaryButton {
                id: confirm
                objectName: "confirmButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.view.confirmEnabled
                text: root.view.confirmLabel
                onClicked: root.view.confirm()
                Spinner {
                    visible: root.view.isScheduling
                    anchors.verticalCenter: parent.verticalCenter
                    size: 12
                    color: "white"
                }
            }
        }
    }
}
