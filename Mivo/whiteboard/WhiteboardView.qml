import QtQuick
import QtQuick.Layouts
import Mivo.Ui
import Mivo.Whiteboard

// The whole content of the whiteboard's window: the light drawing surface, the header with the board's commands,
// the toolbar at the bottom and the hint while the board is empty. Over the screen (the board's overlay) only the
// strokes and the toolbar remain. In a whole-page picture (Env.unscrolled) only the finished strokes are drawn,
// with no input and no drop target.
Item {
    id: root
    required property WhiteboardState board
    // Copy, save and pictures; none in a picture of the view.
    property WhiteboardCommands commands: null
    signal closeRequested()
    signal overlayRequested(bool on)
    // The view takes the room it is given: the window's, or a picture's frame.
    anchors.fill: parent

    property size canvasSize: Qt.size(0, 0)
    property int savedPulse: 0
    readonly property bool still: Env.unscrolled
    readonly property bool onScreen: board.isOnScreen

    function measure() {
        canvasSize = Qt.size(area.width, area.height)
        if (board.canvasSize !== canvasSize)
            board.canvasSize = canvasSize
    }
    function save() {
        if (!commands || canvasSize.width <= 0 || !commands.save(board, canvasSize))
            return
        savedPulse += 1
        pulseReset.restart()
    }

    Timer {
        id: pulseReset
        interval: 2000
        onTriggered: root.savedPulse = 0
    }

    Rectangle {
        anchors.fill: parent
        color: Env.colors.surface
        opacity: root.onScreen ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
    }

    Item {
        id: area
        anchors.fill: parent
        onWidthChanged: root.measure()
        onHeightChanged: root.measure()
        Component.onCompleted: root.measure()

        DrawingInput {
            anchors.fill: parent
            visible: !root.still
            enabled: !root.still
            board: root.board
            commands: root.commands
        }
        BoardCanvas {
            objectName: "boardCanvas"
            anchors.fill: parent
            board: root.board
            still: root.still
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 6
        opacity: root.board.isEmpty && !root.onScreen ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        IconBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "scribble.variable"
            hue: Theme.Pink
            size: 40
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nothing on the board yet"
            font: Theme.bodyStrong
            color: Env.colors.muted
        }
    }

    RowLayout {
        id: header
        objectName: "whiteboardHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: root.onScreen ? -height : 16
        opacity: root.onScreen ? 0 : 1
        visible: opacity > 0
        spacing: 10
        Behavior on anchors.topMargin { NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
        Behavior on opacity { NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }

        IconBadge { symbol: "scribble.variable"; hue: Theme.Pink; size: 32 }
        Text {
            textFormat: Text.PlainText
            text: "Whiteboard"
            font: Theme.heading
            color: Env.colors.ink
        }
        Item { Layout.fillWidth: true }
        SecondaryButton {
            id: drawButton
            objectName: "drawOnScreen"
            text: "Draw on screen"
            symbol: "rectangle.dashed.badge.record"
            onClicked: root.overlayRequested(true)
        }
        // A button's label row takes its children: each tip lies over its whole button instead.
        QuickTip { parent: drawButton; anchors.fill: parent; text: "Lay the board over the whole screen and draw on whatever is there" }
        IconButton {
            objectName: "clearBoard"
            systemName: "trash"
            size: 32
            help: "Clear the board"
            enabled: !root.board.isEmpty
            onClicked: root.board.clear()
        }
        IconButton {
            objectName: "copyBoard"
            systemName: "doc.on.doc"
            size: 32
            help: "Copy as image"
            enabled: !root.board.isEmpty
            onClicked: if (root.commands) root.commands.copy(root.board, root.canvasSize)
        }
        PrimaryButton {
            id: saveButton
            objectName: "saveBoard"
            Layout.minimumWidth: 112
            enabled: !root.board.isEmpty
            text: root.savedPulse > 0 ? "Saved" : "Save to meeting"
            symbol: root.savedPulse > 0 ? "checkmark" : ""
            onClicked: root.save()
        }
        QuickTip { parent: saveButton; anchors.fill: parent; text: "Add to the current meeting's Files" }
        IconButton {
            objectName: "closeBoard"
            systemName: "xmark"
            size: 32
            help: "Close · Alt+W"
            onClicked: root.closeRequested()
        }
    }

    WhiteboardToolbar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        board: root.board
        commands: root.commands
    }
}
