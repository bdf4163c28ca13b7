pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// Home's search entry: one wide button that looks like a search field and opens the panel, and under it the
// "Looks in" chips that open it narrowed to people or a kind (all five when they fit, else the first three).
Column {
    id: root
    required property SearchHost host
    spacing: 8
    readonly property var scopes: [
        { kind: "", title: "People", symbol: "person.2" },
        { kind: "video", title: "Recordings", symbol: "play.rectangle" },
        { kind: "note", title: "Summaries & notes", symbol: "text.alignleft" },
        { kind: "document", title: "Files", symbol: "doc" },
        { kind: "image", title: "Images", symbol: "photo" }
    ]
    function open(kind) { root.host.openSearch(kind.length > 0 ? kind : "all", kind.length === 0) }

    Item {
        id: hero
        objectName: "searchHero"
        // Where the setup tour points at the search field.
        property string tourAnchor: "search"
        width: root.width
        height: 52
        Accessible.role: Accessible.Button
        Accessible.name: "Search your meetings"
        // A stop of Tab and Shift+Tab; Space, Return or Enter opens the search.
        activeFocusOnTab: true
        KeyboardFocus.onActivated: root.open("all")
        Accessible.description: "Searches transcripts, recordings, summaries, notes and files"
        scale: area.pressed && !Theme.reduceMotion ? 0.99 : 1
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        BoxShadow {
            anchors.fill: shape
            anchors.margins: -extent
            radius: 14
            color: Env.colors.hairShadow
            blur: 1
            offsetY: 1
            opacity: area.containsMouse ? 1 : 0
        }
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: 14
            color: area.containsMouse ? Env.colors.surface : Env.colors.card
            border.width: 1
            border.color: area.containsMouse ? Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.45)
                                             : Env.colors.ring
            Behavior on color { ColorAnimation { duration: Theme.fadeMs } }
        }
        Row {
            x: 18
            width: parent.width - 36
            height: parent.height
            spacing: 12
            Item {
                width: 20; height: 16
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage { anchors.centerIn: parent; name: "magnifyingglass"; pointSize: 16; color: area.containsMouse ? Env.colors.accent : Env.colors.muted }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - 24 - cap.width
                elide: Text.ElideRight
                text: "Search anything said, shown or shared in your meetings"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.heading.pixelSize
                color: Env.colors.muted
            }
            KeyCap { id: cap; shortcut: "Ctrl+K"; anchors.verticalCenter: parent.verticalCenter }
        }
        FocusRing { shown: hero.KeyboardFocus.shown; controlRadius: shape.radius }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: root.open("all") }
    }

    Row {
        id: scopeRow
        x: 6
        spacing: 2
        readonly property int shownCount: full.implicitWidth + 6 <= root.width ? 5 : 3
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 4
            text: "Looks in"
            font: Theme.caption
            color: Env.colors.muted2
        }
        Repeater {
            model: root.scopes.slice(0, scopeRow.shownCount)
            delegate: ScopeChip {
                required property var modelData
                title: modelData.title
                symbol: modelData.symbol
                onClicked: root.open(modelData.kind)
            }
        }
    }
    // The natural width of the row with all five chips, to choose between the two rows.
    Row {
        id: full
        visible: false
        spacing: 2
        Text { textFormat: Text.PlainText; rightPadding: 4; text: "Looks in"; font: Theme.caption }
        Repeater {
            model: root.scopes
            delegate: ScopeChip { required property var modelData; title: modelData.title; symbol: modelData.symbol }
        }
    }
}
