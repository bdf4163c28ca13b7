import QtQuick
import QtQuick.Shapes
import Mivo.Ui
import Mivo.Workspace

// One transcript line, a delegate of the tab's rows (every input is one of their roles): its time, its speaker and
// its text; a click plays from there (when there is a player), a click on the other side's name opens the rename
// form, and the context menu copies the line or names its voice. The menu and the form are made when asked for, so
// a row costs only what it draws.
Item {
    id: root
    required property RecordingTab tab
    required property int index
    readonly property int row: root.index
    required property string clock
    required property string name
    required property string nameTone
    required property int hue
    required property string lineText
    required property bool isFinal
    required property bool current
    required property bool renamable
    required property bool hasVoice

    readonly property bool seekable: root.tab.seekable
    readonly property bool hovering: hover.hovered
    readonly property var hues: [Theme.Pink, Theme.Orange, Theme.Teal, Theme.Violet, Theme.Amber, Theme.Green]
    readonly property color nameColor: root.nameTone === "me" ? (Env.colors.dark ? "#93C5FD" : "#1D4ED8")
                                       : root.nameTone === "muted" ? Env.colors.muted
                                       : Env.colors.hueInk(root.hues[root.hue])

    implicitHeight: Math.max(label.implicitHeight, body.implicitHeight) + 10
    height: implicitHeight

    HoverHandler { id: hover; enabled: root.seekable || root.renamable }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.current ? Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.1)
               : root.hovering && root.seekable ? Env.colors.surface2 : "transparent"
    }
    Rectangle {
        visible: root.current
        x: 0
        y: 4
        width: 2
        height: parent.height - 8
        radius: 1
        color: Env.colors.accent
    }
    TapHandler {
        enabled: root.seekable
        acceptedButtons: Qt.LeftButton
        // A click on a name that opens the rename form is the name's alone (both handlers see the tap).
        onTapped: if (!(root.renamable && nameHover.hovered)) root.tab.seekRow(root.row)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.show(lineMenu, {hasVoice: root.hasVoice})
    }

    // The open menu or form; closed when the row is put back in the list's pool for another line.
    property QtObject shown: null
    function show(maker, where) {
        if (root.shown)
            root.shown.destroy()
        root.shown = maker.createObject(root, Object.assign({tab: root.tab, row: root.row}, where))
    }
    ListView.onPooled: if (root.shown) root.shown.destroy()
    Component {
        id: lineMenu
        TranscriptLineMenu {}
    }
    Component {
        id: renameForm
        RenameSpeakerPopup {}
    }

    Text {
        id: time
        x: 12
        y: 5
        width: 36
        text: root.clock
        textFormat: Text.PlainText
        font: Theme.mono
        color: root.current ? Env.colors.accentInk : root.hovering && root.seekable ? Env.colors.ink : Env.colors.muted2
    }
    Text {
        id: label
        objectName: "speakerName"
        x: time.x + time.width + 10
        y: 5
        // The column widths are the design's, for its smaller caption type: ours takes a fifth more.
        width: Math.round(root.tab.labelWidth * 1.2)
        text: root.name
        textFormat: Text.PlainText
        font: Theme.captionStrong
        color: root.nameColor
        elide: Text.ElideRight
        maximumLineCount: 1
        HoverHandler { id: nameHover }
        // The dotted underline of a name that can be changed.
        Shape {
            id: underline
            visible: nameHover.hovered && root.renamable
            y: label.baselineOffset + 2
            width: Math.min(label.contentWidth, label.width)
            height: 1
            ShapePath {
                strokeColor: root.nameColor
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [2, 2]
                fillColor: "transparent"
                startX: 0
                startY: 0.5
                PathLine { x: underline.width; y: 0.5 }
            }
        }
        TapHandler {
            onTapped: {
                if (root.renamable)
                    root.show(renameForm, {parent: label})
                else if (root.seekable)
                    root.tab.seekRow(root.row)
            }
        }
    }
    Text {
        id: body
        x: label.x + label.width + 10
        y: 5
        width: root.width - x - 12 - 12 - 10
        text: root.lineText
        textFormat: Text.PlainText
        font: Theme.body
        color: Env.colors.ink
        opacity: root.isFinal ? 1 : 0.68
        lineHeight: font.pixelSize > 0 ? (font.pixelSize + 3) / font.pixelSize : 1.2
        wrapMode: Text.Wrap
    }
    SymbolImage {
        x: root.width - 12 - 12
        y: 8
        name: "play.fill"
        pointSize: 9
        color: Env.colors.muted2
        opacity: root.current || !root.seekable ? 0 : root.hovering ? 1 : 0.34
    }
}
