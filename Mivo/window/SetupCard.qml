pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Core
import Mivo.Window

// Home's "Finish setting up" card: the essential permissions still missing, each with its button, the
// progress over the three, and the optional extras with a button that hides them for good. It draws nothing
// when neither is left; its rows change as soon as a permission changes.
SoftCard {
    id: root
    required property AppModel appModel
    readonly property SetupCardModel card: setup
    visible: setup.shown
    radius: 14
    padding: 20
    fill: Env.colors.card
    implicitHeight: stack.implicitHeight + 40

    SetupCardModel { id: setup; appModel: root.appModel }
    // The permissions are read again on the next turn: read while the card is being shown, the answer can change
    // what its own visibility is bound to (the Calendar page binds it to the card's rows).
    onVisibleChanged: if (visible) Qt.callLater(setup.appeared) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type
    Component.onCompleted: if (visible) Qt.callLater(setup.appeared) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type

    component SetupRowItem: Item {
        id: item
        required property int index
        required property string rowId
        required property string title
        required property string detail
        required property string symbol
        required property string button
        required property string action
        required property int hue
        required property bool primary
        width: parent ? parent.width : 0
        implicitHeight: Math.max(28, texts.implicitHeight, buttons.height) + 20
        objectName: "setupRow-" + rowId

        Rectangle {
            visible: item.index > 0
            x: 52
            width: item.width - 52
            height: 1
            color: Env.colors.line
        }
        IconBadge {
            id: badge
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 28
            symbol: item.symbol
            hue: item.hue
        }
        Column {
            id: texts
            x: 52
            anchors.verticalCenter: parent.verticalCenter
            width: item.width - 52 - 8 - buttons.width - 12
            spacing: 2
            Text {
                width: parent.width
                text: item.title
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "setupDetail-" + item.rowId
                width: parent.width
                text: item.detail
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: item.primary ? primaryButton.implicitWidth : secondaryButton.implicitWidth
            height: item.primary ? primaryButton.implicitHeight : secondaryButton.implicitHeight
            PrimaryButton {
                id: primaryButton
                objectName: "setupButton-" + item.rowId
                visible: item.primary
                text: item.button
                onClicked: setup.act(item.rowId, item.action)
            }
            SecondaryButton {
                id: secondaryButton
                objectName: item.primary ? "" : "setupButton-" + item.rowId
                visible: !item.primary
                text: item.button
                onClicked: setup.act(item.rowId, item.action)
            }
        }
    }

    Column {
        id: stack
        width: root.width - 40
        spacing: 14

        // Header: title and sentence; the progress while essentials are missing, else the hide button.
        Item {
            width: parent.width
            implicitHeight: Math.max(heading.implicitHeight, trailing.height)
            Column {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12 - trailing.width
                spacing: 3
                Text { text: "Finish setting up"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
                Text {
                    objectName: "setupHeaderDetail"
                    width: parent.width
                    text: setup.detail
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: setup.hasOutstanding ? progressColumn.width : headerHide.width
                height: setup.hasOutstanding ? progressColumn.height : headerHide.height
                Column {
                    id: progressColumn
                    visible: setup.hasOutstanding
                    anchors.right: parent.right
                    spacing: 6
                    Text {
                        objectName: "setupProgress"
                        anchors.right: parent.right
                        text: setup.progress
                        textFormat: Text.PlainText
                        font: Theme.captionStrong
                        color: Env.colors.muted
                    }
                    Rectangle {
                        objectName: "setupBar"
                        width: 96
                        height: 6
                        radius: 3
                        color: Env.colors.line
                        Rectangle {
                            objectName: "setupBarFill"
                            width: parent.width * setup.fraction
                            height: parent.height
                            radius: 3
                            color: Env.colors.hueFill(Theme.Green)
                            Behavior on width { NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
                        }
                    }
                }
                IconButton {
                    id: headerHide
                    objectName: setup.hasOutstanding ? "" : "setupHide"
                    visible: !setup.hasOutstanding
                    anchors.right: parent.right
                    systemName: "xmark"
                    help: "Hide the optional extras"
                    size: 28
                    onClicked: setup.hideExtras()
                }
            }
        }

        // The essential permissions still missing.
        Rectangle {
            visible: setup.hasOutstanding
            width: parent.width
            height: requiredRows.implicitHeight
            radius: 10
            color: Env.colors.surface
            // A row that comes or goes changes the height with the spring; the rows below stay hidden meanwhile.
            clip: true
            Behavior on height { enabled: !Theme.previewMode && !Theme.reduceMotion; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
            Column {
                id: requiredRows
                width: parent.width
                Repeater { model: setup.rows; delegate: SetupRowItem {} }
            }
        }

        // The optional extras.
        Column {
            visible: setup.extras.count > 0
            width: parent.width
            spacing: 8
            Item {
                visible: setup.hasOutstanding
                width: parent.width
                height: 28
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Optional"
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Env.colors.muted
                }
                IconButton {
                    objectName: setup.hasOutstanding ? "setupHide" : ""
                    anchors.right: parent.right
                    systemName: "xmark"
                    help: "Hide the optional extras"
                    size: 28
                    onClicked: setup.hideExtras()
                }
            }
            Rectangle {
                width: parent.width
                height: extraRows.implicitHeight
                radius: 10
                color: Env.colors.surface
                clip: true
                Behavior on height { enabled: !Theme.previewMode && !Theme.reduceMotion; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
                Column {
                    id: extraRows
                    width: parent.width
                    Repeater { model: setup.extras; delegate: SetupRowItem {} }
                }
            }
        }
    }
}
