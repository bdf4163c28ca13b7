import QtQuick
import Mivo.Ui
import Mivo.Recordings

// One recorded meeting on the Recordings page, 56 points high (Home shows the compact form, below): the select mark in select mode, the tile (red
// while recording, play with a video, captions without), the title (or the rename field), the time, duration,
// "No video" and the summary mark, the hover buttons (rename, delete) and the faces. A click opens its page on
// the Recording tab, or selects it in select mode or with Ctrl; the context menu renames and deletes. By keyboard
// the row is a stop of Tab that Space, Return or Enter opens (or selects), the arrows move along `list` and the
// Menu key opens the context menu.
Item {
    id: root
    required property RecordingsPage page
    required property string key
    required property string title
    required property string time
    required property string duration
    required property bool hasVideo
    required property bool recordingNow
    required property bool isSample
    required property bool summarising
    required property bool hasSummary
    required property var faces
    required property bool selected
    required property bool selectable
    required property int item
    // The compact form of Home's recent recordings: 40 points high, the short day first, no selection; a click
    // reports `opened` instead of going through the page's selection.
    property bool compact: false
    property string shortDay: ""
    property bool renaming: false
    property bool previewHovered: false
    // The list the row belongs to, for the arrows.
    property Item list: null
    // The pointer anywhere over it, its buttons too: the area's own hover goes to a button under the pointer,
    // and the buttons shown only while hovered would switch themselves off under it.
    readonly property bool hovering: pointerOver.hovered || root.previewHovered
    // Set once the pointer has come over the row: its hover buttons are made then.
    property bool hoveredOnce: false
    onHoveringChanged: if (hovering) hoveredOnce = true
    readonly property bool compactForm: root.compact && !root.renaming
    readonly property bool selectMode: !root.compact && root.page.selecting
    signal opened()
    height: root.compactForm ? 40 : 56
    activeFocusOnTab: !root.renaming
    KeyboardFocus.list: root.list
    KeyboardFocus.onActivated: root.compact ? root.opened() : root.page.activate(root.item, 0)
    KeyboardFocus.onMenuRequested: root.popupMenu(true)
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.selected: root.selected

    // The rename field of the full form, while renaming (made with the title when the renaming starts).
    property TextInput draft: null
    function startRename() {
        if (root.renaming && root.draft)
            root.draft.text = root.title
        root.renaming = true
        focusLater.start()
    }
    function commitRename() {
        if (!root.renaming)
            return
        // Read first: the field's form goes with the renaming in the compact row.
        const text = root.draft ? root.draft.text : root.title
        root.renaming = false
        root.page.rename(root.key, text)
    }

    Timer {
        id: focusLater
        interval: 0
        onTriggered: if (root.draft) root.draft.forceActiveFocus()
    }
    Rectangle {
        anchors.fill: parent
        radius: root.renaming ? 8 : 10
        color: root.renaming ? Env.colors.surface2 : root.selected ? Env.colors.accentTint
             : mouse.pressed ? Env.colors.surface2 : root.hovering ? Env.colors.cardHover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    HoverHandler { id: pointerOver }
    MouseArea {
        id: mouse
        objectName: "recordingRowArea"
        anchors.fill: parent
        enabled: !root.renaming
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                root.popupMenu()
            else if (root.compact)
                root.opened()
            else
                root.page.activate(root.item, event.modifiers)
        }
    }

    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 10 }
    // Only the form shown is made (the Recordings page's rows never show the compact one, Home's seldom the
    // full one): a row is made for each that comes into view, so each of its items is paid for there.
    // The forms read the row by its id (a bound component cannot be made by this Loader in Qt 6.4).
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: !root.compactForm
        sourceComponent: Component {
            Row {
                x: 12
                width: parent.width - 24
                height: parent.height
                spacing: 14
                SelectionMark {
                    visible: root.selectMode
                    anchors.verticalCenter: parent.verticalCenter
                    selected: root.selected
                    selectable: root.selectable
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 10.8
                    color: root.recordingNow ? (Env.dark ? "#3D1D1D" : "#FDE7E7") : Env.colors.surface2
                    SymbolImage {
                        anchors.centerIn: parent
                        name: root.recordingNow ? "record.circle" : root.hasVideo ? "play.fill" : "captions.bubble"
                        pointSize: 13
                        color: root.recordingNow ? (Env.dark ? "#F87171" : "#EF4444") : Qt.rgba(Env.colors.ink.r, Env.colors.ink.g, Env.colors.ink.b, 0.7)
                    }
                }
                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - trailing.width - 8
                    spacing: 3
                    Row {
                        visible: !root.renaming
                        spacing: 8
                        width: parent.width
                        Text {
                            objectName: "recordingTitle"
                            width: Math.min(implicitWidth, parent.width - (sample.visible ? sample.width + 8 : 0))
                            text: root.title
                            textFormat: Text.PlainText
                            font: Theme.bodyStrong
                            color: Env.colors.ink
                            elide: Text.ElideRight
                        }
                        Loader {
                            id: sample
                            active: root.isSample
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { SamplePill {} }
                        }
                    }
                    // The rename field, made as the renaming starts, with the title to edit.
                    Loader {
                        active: root.renaming
                        visible: active
                        width: parent.width
                        sourceComponent: Component {
                            TextInput {
                                id: draft
                                objectName: "renameField"
                                width: parent.width
                                font: Theme.bodyStrong
                                color: Env.colors.ink
                                selectByMouse: true
                                clip: true
                                Text {
                                    visible: draft.text.length === 0
                                    text: "Recording name"
                                    textFormat: Text.PlainText
                                    font: Theme.bodyStrong
                                    color: Env.colors.muted2
                                }
                                Keys.onReturnPressed: root.commitRename()
                                Keys.onEnterPressed: root.commitRename()
                                Keys.onEscapePressed: root.renaming = false
                                onActiveFocusChanged: if (!activeFocus) root.commitRename()
                                Component.onCompleted: {
                                    text = root.title
                                    root.draft = draft
                                }
                            }
                        }
                    }
                    Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.time
                            textFormat: Text.PlainText
                            font: Theme.caption
                            color: Env.colors.muted
                        }
                        Loader {
                            active: root.recordingNow
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { StatusPill { text: "Recording"; kind: StatusKind.Live } }
                        }
                        Text {
                            visible: !root.recordingNow && root.duration.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: "· " + root.duration
                            textFormat: Text.PlainText
                            font: Theme.caption
                            color: Env.colors.muted
                        }
                        Loader {
                            active: !root.recordingNow && !root.hasVideo
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { Tag { text: "No video" } }
                        }
                        Loader {
                            active: root.summarising
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component {
                                Row {
                                    spacing: 4
                                    Spinner { anchors.verticalCenter: parent.verticalCenter; size: 10 }
                                    Text {
                                        text: "Summarising"
                                        textFormat: Text.PlainText
                                        font: Theme.caption
                                        color: Env.colors.muted2
                                    }
                                }
                            }
                        }
                        Loader {
                            active: !root.summarising && root.hasSummary
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component {
                                SymbolImage {
                                    name: "sparkles"
                                    pointSize: 10
                                    color: Env.colors.accentInk
                                    QuickTip { anchors.fill: parent; text: "Summary ready" }
                                }
                            }
                        }
                    }
                }
                Row {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    // The hover buttons, made when the pointer first comes over the row and kept from then on;
                    // their room is kept before, so the title does not move as they come.
                    Loader {
                        active: root.hoveredOnce
                        width: 2 * 28 + 2
                        height: 28
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Component {
                            Row {
                                spacing: 2
                                readonly property bool shown: root.hovering && !root.renaming && !root.selectMode
                                opacity: shown ? 1 : 0
                                enabled: shown
                                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
                                IconButton {
                                    objectName: "renameButton"
                                    systemName: "pencil"
                                    help: "Rename"
                                    size: 28
                                    onClicked: root.startRename()
                                }
                                IconButton {
                                    objectName: "deleteButton"
                                    systemName: "trash"
                                    help: "Delete recording and all its data"
                                    size: 28
                                    opacity: root.recordingNow ? 0 : 1
                                    enabled: !root.recordingNow
                                    onClicked: root.page.deleteRecording(root.key)
                                }
                            }
                        }
                    }
                    AvatarStack {
                        visible: root.faces.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        faces: root.faces
                        size: 22
                        max: 4
                    }
                }
            }
        }
    }

    // The compact form: the short day, the symbol, the title with its pills and summary mark, the hover
    // buttons, then the length and the faces.
    Loader {
        anchors.fill: parent
        active: root.compactForm
        sourceComponent: Component {
            Item {
                x: 12
                width: parent.width - 24
                height: parent.height
                Row {
                    id: compactLeading
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - compactTrailing.width - 12
                    spacing: 12
                    Text {
                        objectName: "recordingShortDay"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 70
                        text: root.shortDay
                        textFormat: Text.PlainText
                        font.family: Theme.bodyStrong.family
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Env.colors.ink
                        elide: Text.ElideRight
                    }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 12
                        SymbolImage {
                            anchors.centerIn: parent
                            name: root.recordingNow ? "record.circle" : root.hasVideo ? "play.fill" : "captions.bubble"
                            pointSize: 9.5
                            color: root.recordingNow ? (Env.dark ? "#F87171" : "#EF4444") : Env.colors.muted2
                        }
                    }
                    Text {
                        objectName: "recordingTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(0, compactLeading.width - 70 - 10 - 24 - compactMarks.width - 12))
                        text: root.title
                        textFormat: Text.PlainText
                        font: Theme.bodyStrong
                        color: Env.colors.ink
                        elide: Text.ElideRight
                    }
                    Row {
                        id: compactMarks
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Loader {
                            active: root.isSample
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { SamplePill {} }
                        }
                        Loader {
                            active: root.recordingNow
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { StatusPill { text: "Recording"; kind: StatusKind.Live } }
                        }
                        Loader {
                            active: root.summarising
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component { Spinner { size: 10 } }
                        }
                        Loader {
                            active: !root.summarising && root.hasSummary
                            visible: active
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: Component {
                                SymbolImage {
                                    name: "sparkles"
                                    pointSize: 10
                                    color: Env.colors.accentInk
                                    QuickTip { anchors.fill: parent; text: "Summary ready" }
                                }
                            }
                        }
                    }
                }
                Row {
                    id: compactTrailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    // Made on the first hover, in room kept for them (as in the full form).
                    Loader {
                        active: root.hoveredOnce
                        width: 2 * 28 + 2
                        height: 28
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Component {
                            Row {
                                spacing: 2
                                opacity: root.hovering ? 1 : 0
                                enabled: root.hovering
                                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
                                IconButton {
                                    objectName: "compactRenameButton"
                                    systemName: "pencil"
                                    help: "Rename"
                                    size: 28
                                    onClicked: root.startRename()
                                }
                                IconButton {
                                    objectName: "compactDeleteButton"
                                    systemName: "trash"
                                    help: "Delete recording and all its data"
                                    size: 28
                                    opacity: root.recordingNow ? 0 : 1
                                    enabled: !root.recordingNow
                                    onClicked: root.page.deleteRecording(root.key)
                                }
                            }
                        }
                    }
                    Text {
                        visible: !root.recordingNow && root.duration.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.duration + (root.hasVideo ? "" : " \u00B7 No video")
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Env.colors.muted2
                    }
                    AvatarStack {
                        visible: root.faces.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        faces: root.faces
                        size: 20
                        max: 4
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    // The context menu is made on the first right click: a menu with its items in every row was made with each
    // row, and Home's rows are made before the window's first frame.
    property ContextMenu menu: null
    // At the pointer, or under the row's leading edge when the keyboard asks for it.
    function popupMenu(atRow) {
        if (!root.menu)
            root.menu = menuMaker.createObject(root) as ContextMenu
        if (atRow)
            root.menu.popup(root, 12, root.height)
        else
            root.menu.popup()
    }
    Component {
        id: menuMaker
        ContextMenu {
            entries: {
                if (root.isSample)
                    return [{ text: "Delete sample", symbol: "trash", destructive: true, action: "delete" }]
                const list = [{ text: "Rename…", symbol: "pencil", action: "rename" }]
                if (!root.recordingNow) {
                    list.push({ separator: true })
                    if (root.hasVideo)
                        list.push({ text: "Delete video", symbol: "video.slash", action: "video" })
                    list.push({ text: "Delete recording and all its data", symbol: "trash", destructive: true, action: "delete" })
                }
                return list
            }
            onChosen: (action) => {
                if (action === "rename") root.startRename()
                else if (action === "video") root.page.deleteVideo(root.key)
                else if (action === "delete") root.page.deleteRecording(root.key)
            }
        }
    }
}
