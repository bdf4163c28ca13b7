pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Mivo.Ui
import Mivo.Island

// The island's notes: a search of what was said, the button that starts or stops a notes-only take, and the
// lines (live while a take runs, else the meeting's stored transcript) with the matches marked; the newest line
// is kept in view. A line's menu adds it to the teleprompter or to the meeting's notes.
Item {
    id: root
    required property IslandState island
    property bool unscrolled: Theme.previewMode
    readonly property real paneHeight: Math.max(island.paneCeiling - 44, 30)
    implicitHeight: controls.height + content.height
    height: implicitHeight

    IslandNotes { id: notes; island: root.island }
    // The speakers' column: at least 34 points, wider for a longer name (up to 80 points, then elided).
    FontMetrics { id: whoMetrics; font: Theme.islandMeta }
    readonly property real whoWidth: {
        let widest = 34
        for (const row of notes.rows)
            widest = Math.max(widest, Math.ceil(whoMetrics.advanceWidth(row.speaker)))
        return Math.min(widest, 80)
    }

    Row {
        id: controls
        x: 20
        y: 8
        width: root.width - 40
        height: 28 + 16
        spacing: 8
        Rectangle {
            id: search
            width: controls.width - (listen.visible ? listen.width + controls.spacing : 0)
            height: 28
            radius: 14
            color: Theme.island.surface2
            SymbolImage { id: glass; x: 10; anchors.verticalCenter: parent.verticalCenter; name: "magnifyingglass"; color: Theme.island.muted2; pointSize: 11 }
            TextField {
                id: field
                anchors.left: glass.right
                anchors.leftMargin: 6
                anchors.right: clear.visible ? clear.left : parent.right
                anchors.rightMargin: clear.visible ? 6 : 10
                anchors.verticalCenter: parent.verticalCenter
                background: null
                padding: 0
                placeholderText: "Search what was said"
                placeholderTextColor: Theme.island.muted2
                font: Theme.islandSecondary
                color: Theme.island.ink
                text: root.island.notesQuery
                onTextEdited: root.island.notesQuery = text
            }
            SymbolImage {
                id: clear
                visible: notes.trimmedQuery.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "xmark.circle.fill"
                color: Theme.island.muted2
                pointSize: 11
                TapHandler { onTapped: root.island.notesQuery = "" }
                QuickTip { anchors.fill: parent; text: "Clear search" }
            }
        }
        ListenButton {
            id: listen
            visible: notes.listen.length > 0
            stop: notes.listen === "stop"
            onActivated: notes.listenPressed()
        }
    }

    Item {
        id: content
        y: controls.height
        width: root.width
        height: !notes.hasLines || notes.rows.length === 0 ? root.paneHeight : list.height

        IslandEmpty {
            visible: !notes.hasLines && root.paneHeight >= 150
            width: root.width
            anchors.verticalCenter: parent.verticalCenter
            symbol: notes.emptySymbol
            title: notes.emptyTitle
            detail: notes.emptyDetail
        }
        Row {
            visible: !notes.hasLines && root.paneHeight < 150
            anchors.centerIn: parent
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: notes.emptySymbol; color: Theme.island.muted; pointSize: 12 }
            Text { text: notes.emptyLine; textFormat: Text.PlainText; font: Theme.islandSecondary; color: Theme.island.muted }
        }
        Text {
            visible: notes.hasLines && notes.rows.length === 0
            anchors.centerIn: parent
            width: root.width - 40
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: "Nothing matches \u201C" + notes.trimmedQuery + "\u201D"
            textFormat: Text.PlainText
            font: Theme.caption
            color: Theme.island.muted
        }
        Item {
            id: list
            visible: notes.rows.length > 0
            width: root.width
            height: root.unscrolled ? Math.min(rows.implicitHeight, root.paneHeight) : scroll.implicitHeight
            clip: root.unscrolled
            HuggingScroll {
                id: scroll
                width: parent.width
                maxHeight: root.unscrolled ? 100000 : root.paneHeight
                scrollTarget: notes.rows.length
                Column {
                    id: rows
                    x: 20
                    width: scroll.width - 40
                    spacing: 10
                    Repeater {
                        model: notes.rows
                        delegate: NoteRow {
                            required property var modelData
                            width: rows.width
                            whoWidth: root.whoWidth
                            // A still picture shows only the lines that fit whole.
                            opacity: !root.unscrolled || y + height <= root.paneHeight ? 1 : 0
                            line: modelData
                            menuShown: notes.hasMeeting
                            onToTeleprompter: notes.addToTeleprompter(modelData.plain)
                            onToNotes: notes.addToNotes(modelData.plain)
                        }
                    }
                    Item { width: 1; height: 6 - rows.spacing }
                }
            }
        }
    }
}
