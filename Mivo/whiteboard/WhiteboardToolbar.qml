pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Mivo.Ui
import Mivo.Whiteboard

// The floating strip of the board's controls: the five tools, the colour and thickness chips with their popovers,
// undo and redo, and adding a picture. Everything it shows is the board's; every choice goes back through the
// board's operations.
FloatingSurface {
    id: root
    required property WhiteboardState board
    property WhiteboardCommands commands: null
    property bool showingColors: false
    property bool showingSizes: false
    readonly property bool inking: board.tool === 0 || board.tool === 1
    readonly property color sampleColor: inking ? board.color : Env.colors.ink

    radius: 21
    width: strip.implicitWidth + 12
    height: strip.implicitHeight + 12

    // The strip itself takes the clicks between its controls: none reaches the board beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }
    Row {
        id: strip
        anchors.centerIn: parent
        spacing: 10

        ToolSegment { board: root.board; anchors.verticalCenter: parent.verticalCenter }
        Rectangle { width: 1; height: 20; color: Env.colors.line; anchors.verticalCenter: parent.verticalCenter }
        ToolbarChip {
            id: colorChip
            objectName: "colorChip"
            anchors.verticalCenter: parent.verticalCenter
            on: root.showingColors
            tip: "Colour"
            accessibleName: "Drawing colour"
            onClicked: root.showingColors = !root.showingColors
            Rectangle {
                width: 14
                height: 14
                radius: 7
                color: root.board.color
                border.width: 1
                border.color: Env.colors.line
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ToolbarChip {
            id: sizeChip
            objectName: "sizeChip"
            anchors.verticalCenter: parent.verticalCenter
            on: root.showingSizes
            tip: "Thickness · [ ]"
            accessibleName: "Stroke thickness"
            onClicked: root.showingSizes = !root.showingSizes
            Rectangle {
                width: 18
                height: Math.min(root.board.width * (root.board.tool === 1 ? 3.2 : 1), 8)
                radius: height / 2
                color: root.sampleColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Rectangle { width: 1; height: 20; color: Env.colors.line; anchors.verticalCenter: parent.verticalCenter }
        IconButton {
            objectName: "undo"
            anchors.verticalCenter: parent.verticalCenter
            systemName: "arrow.uturn.backward"
            size: 28
            help: "Undo · " + DesktopText.commandKey + "+Z"
            enabled: root.board.canUndo
            onClicked: root.board.undo()
        }
        IconButton {
            objectName: "redo"
            anchors.verticalCenter: parent.verticalCenter
            systemName: "arrow.uturn.forward"
            size: 28
            help: "Redo · Shift+" + DesktopText.commandKey + "+Z"
            enabled: root.board.canRedo
            onClicked: root.board.redo()
        }
        Rectangle { width: 1; height: 20; color: Env.colors.line; anchors.verticalCenter: parent.verticalCenter }
        IconButton {
            objectName: "addPicture"
            anchors.verticalCenter: parent.verticalCenter
            systemName: "photo.badge.plus"
            size: 28
            help: "Add a picture · or drop one on the board, or paste (" + DesktopText.commandKey + "+V)"
            onClicked: {
                // Asked at each opening: the dialog itself moves its folder as the user browses.
                if (root.commands)
                    picker.currentFolder = root.commands.pictureFolder
                picker.open()
            }
        }
    }

    Popup {
        id: colors
        parent: colorChip
        y: -height - 8
        x: (colorChip.width - width) / 2
        visible: root.showingColors
        onClosed: root.showingColors = false
        padding: 8
        background: FloatingSurface { radius: 12 }
        contentItem: Row {
            spacing: 6
            Repeater {
                model: root.board.paletteNames.length
                delegate: Swatch {
                    required property int index
                    color: root.board.paletteColors[index]
                    name: root.board.paletteNames[index]
                    on: Qt.colorEqual(root.board.color, root.board.paletteColors[index])
                    onClicked: {
                        root.board.selectColor(color)
                        root.showingColors = false
                    }
                }
            }
        }
    }
    Popup {
        id: sizes
        parent: sizeChip
        y: -height - 8
        x: (sizeChip.width - width) / 2
        visible: root.showingSizes
        onClosed: root.showingSizes = false
        padding: 6
        background: FloatingSurface { radius: 12 }
        contentItem: Column {
            spacing: 2
            Repeater {
                model: root.board.widthValues.length
                delegate: SizeRow {
                    required property int index
                    lineWidth: root.board.widthValues[index]
                    name: root.board.widthNames[index]
                    color: root.sampleColor
                    on: root.board.width === root.board.widthValues[index]
                    onClicked: {
                        root.board.selectWidth(lineWidth)
                        root.showingSizes = false
                    }
                }
            }
        }
    }
    FileDialog {
        id: picker
        objectName: "picturePicker"
        // Named here: the view is made before it is put in its window, so the dialog finds none by itself, and
        // where the desktop has no dialog of its own Qt's dialog (drawn in this window) would never show.
        parentWindow: root.Window.window
        title: "Choose a picture for the board"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.svg)"]
        onAccepted: if (root.commands) root.commands.addPictureFile(root.board, selectedFile)
    }
}
