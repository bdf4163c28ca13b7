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
            symbol: notes.live ? "waveform" : "captions.bubble"
            title: notes.live ? "Listening\u2026" : "Nothing written down yet"
            detail: notes.live ? "Waiting for speech." : "No transcript or quick notes for this meeting."
        }
        Row {
            visible: !notes.hasLines && root.paneHeight < 150
            anchors.centerIn: parent
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: notes.live ? "waveform" : "captions.bubble"; color: Theme.island.muted; pointSize: 12 }
            Text { textFormat: Text.PlainText; text: notes.live ? "Listening\u2026" : "No notes yet"; font: Theme.islandSecondary; color: Theme.island.muted }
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
