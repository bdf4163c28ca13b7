pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The search panel over the main window: a dimmed backdrop that closes it on a click, and the floating card with
// the field, the kind filters, the content area (the grouped list beside the preview, or a message) and the
// footer with the status line and the key hints. Plain Escape steps back wherever the focus is; while a preview
// video plays the plain arrows skip it. Leaving the screen pauses the search unless the window is on Home.
Item {
    id: root
    required property SearchHost host
    // Where the panel is in its appearance: both false while it enters, `shown` at rest, `leaving` while removed.
    property bool shown: true
    property bool leaving: false
    // Made ahead of its opening and kept off screen: it comes on (and takes the keyboard) once this turns false.
    property bool standby: false
    visible: !standby
    // A leaving panel takes no more keys or clicks.
    enabled: !leaving
    readonly property alias panel: pm
    readonly property real panelWidth: Math.min(width - 48, 920)
    // Opening springs in about a third of a second; closing and reduced motion ease out quickly.
    readonly property int ms: Theme.reduceMotion ? 140 : leaving ? 160 : 340

    SearchPanelModel {
        id: pm
        host: root.host
        onFocusField: Qt.callLater(root.focusField) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type
    }
    SearchKeyMonitor {
        id: keys
        enabled: root.visible && !Env.unscrolled && !root.leaving
        skipping: preview.playing
        onEscapePressed: pm.pressEscape()
        onSkip: (seconds) => preview.skip(seconds)
    }
    function focusField() { if (!Env.unscrolled && !root.standby) input.forceActiveFocus() }
    function appear() {
        pm.appeared()
        Qt.callLater(root.focusField) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type
    }
    onStandbyChanged: if (!standby) appear()
    Component.onCompleted: standby ? pm.standBy() : appear()
    Component.onDestruction: {
        keys.enabled = false
        preview.stopPlayback()
        if (!standby)
            pm.left()
    }

    Rectangle {
        objectName: "searchBackdrop"
        anchors.fill: parent
        color: "black"
        opacity: root.shown ? (Env.colors.dark ? 0.38 : 0.14) : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: root.ms; easing.type: Easing.OutCubic } }
        Accessible.ignored: true
        MouseArea { anchors.fill: parent; onClicked: pm.close() }
    }

    Item {
        id: card
        objectName: "searchPanel"
        // The field is the panel's only text entry and takes every key: a click on the list or the preview keeps
        // it editing (the application's click-away rule ends editing elsewhere).
        property bool clickAwayExempt: true
        width: root.panelWidth
        height: fieldRow.height + filterRow.height + 10 + 1 + 420 + 1 + 40
        x: (root.width - width) / 2
        y: Math.min(root.height * 0.1, 80) + offsetY
        property real offsetY: Theme.reduceMotion || root.shown ? 0 : root.leaving ? -4 : -14
        scale: Theme.reduceMotion || root.shown ? 1 : root.leaving ? 0.985 : 0.965
        transformOrigin: Item.Top
        opacity: root.shown ? 1 : 0
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: root.ms; easing.type: Easing.OutCubic } }
        Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: root.ms; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
        Behavior on offsetY { enabled: !Theme.previewMode; NumberAnimation { duration: root.ms; easing.type: Easing.OutCubic } }

        BoxShadow {
            anchors.fill: shape
            anchors.margins: -extent
            radius: 18
            color: Qt.rgba(0, 0, 0, Env.colors.dark ? 0.5 : 0.16)
            blur: 30
            offsetY: 12
        }
        BoxShadow {
            anchors.fill: shape
            anchors.margins: -extent
            radius: 18
            color: Env.colors.hairShadow
            blur: 2
            offsetY: 1
        }
        Rectangle { id: shape; anchors.fill: parent; radius: 18; color: Env.colors.surface }
        // Where the setup tour points at the open panel.
        Item { anchors.fill: parent; objectName: "tour:searchPanel" }
        // Swallows clicks on the card so they do not reach the backdrop.
        MouseArea { anchors.fill: parent }

        Column {
            width: parent.width
            // The field row.
            Item {
                id: fieldRow
                width: parent.width
                height: 56
                Row {
                    id: fieldItems
                    x: 18
                    width: parent.width - 36
                    height: parent.height
                    spacing: 10
                    SymbolImage {
                        name: "magnifyingglass"
                        color: Env.colors.muted
                        pointSize: 15
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                    }
                    Rectangle {
                        id: scopeChip
                        visible: pm.scoped
                        anchors.verticalCenter: parent.verticalCenter
                        height: 26
                        radius: 7
                        color: Env.colors.accentTint
                        width: Math.min(scopeRow.implicitWidth + 12, 240)
                        Row {
                            id: scopeRow
                            x: 9
                            height: parent.height
                            spacing: 5
                            Text {
                                textFormat: Text.PlainText
                                text: "In:"
                                anchors.verticalCenter: parent.verticalCenter
                                font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                                color: Env.colors.muted
                            }
                            Text {
                                text: pm.scopeTitle
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, 240 - 12 - 30 - 26)
                                elide: Text.ElideMiddle
                                font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                                color: Env.colors.ink
                            }
                            Item {
                                width: 16; height: 16
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.role: Accessible.Button
                                Accessible.name: "Search all meetings"
                                SymbolImage { anchors.centerIn: parent; name: "xmark"; color: Env.colors.muted; pointSize: 8.5 }
                                MouseArea { anchors.fill: parent; onClicked: pm.clearScope() }
                            }
                        }
                    }
                    Item {
                        width: fieldItems.width - x - indicators.width - 10
                        height: parent.height
                        TextInput {
                            id: input
                            objectName: "searchInput"
                            visible: !Env.unscrolled
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            text: pm.query
                            onTextEdited: pm.query = text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.heading.pixelSize
                            color: Env.colors.ink
                            selectByMouse: true
                            clip: true
                            Accessible.name: "Search your meetings"
                            Text {
                                textFormat: Text.PlainText
                                visible: input.text.length === 0
                                text: pm.placeholder
                                font: input.font
                                color: Env.colors.muted2
                            }
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                    pm.open((event.modifiers & Qt.ControlModifier) !== 0)
                                    event.accepted = true
                                } else if (event.key === Qt.Key_Up) {
                                    pm.moveUp()
                                    event.accepted = true
                                } else if (event.key === Qt.Key_Down) {
                                    pm.moveDown()
                                    event.accepted = true
                                } else if (event.key === Qt.Key_Backspace && input.text.length === 0) {
                                    event.accepted = pm.deleteOnEmpty()
                                } else if (event.key === Qt.Key_Escape) {
                                    pm.pressEscape()
                                    event.accepted = true
                                }
                            }
                        }
                        Text {
                            visible: Env.unscrolled
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            elide: Text.ElideRight
                            text: pm.hasQuery ? pm.query : pm.placeholder
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.heading.pixelSize
                            color: pm.hasQuery ? Env.colors.ink : Env.colors.muted2
                        }
                    }
                    Row {
                        id: indicators
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        // Each indicator enters and leaves with the icon swap; the busy one and the clear button
                        // can show together.
                        IconSwap {
                            objectName: "searchingSwap"
                            shown: pm.searching
                            anchors.verticalCenter: parent.verticalCenter
                            Spinner { Accessible.name: "Searching" }
                        }
                        IconSwap {
                            objectName: "clearSwap"
                            shown: pm.hasQuery
                            anchors.verticalCenter: parent.verticalCenter
                            Item {
                                objectName: "clearSearch"
                                width: 18; height: 18
                                Accessible.role: Accessible.Button
                                Accessible.name: "Clear search"
                                SymbolImage { anchors.centerIn: parent; name: "xmark.circle.fill"; color: Env.colors.muted2; pointSize: 14 }
                                MouseArea { anchors.fill: parent; onClicked: pm.clearQuery() }
                            }
                        }
                        IconSwap {
                            objectName: "escSwap"
                            shown: !pm.hasQuery
                            anchors.verticalCenter: parent.verticalCenter
                            KeyCap { shortcut: "esc" }
                        }
                    }
                }
            }
            // The kind filters.
            Item {
                id: filterRow
                width: parent.width
                height: 26
                Row {
                    x: 12
                    spacing: 2
                    Repeater {
                        model: pm.filters
                        delegate: Item {
                            id: chip
                            required property var modelData
                            width: chipLabel.implicitWidth + 20
                            height: 26
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.modelData.label
                            Accessible.selected: chip.modelData.on
                            Rectangle {
                                anchors.fill: parent
                                radius: 13
                                visible: chip.modelData.on
                                color: Env.colors.dark ? Env.colors.surface3 : Env.colors.surface2
                            }
                            Text {
                                id: chipLabel
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: chip.modelData.label
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: chip.modelData.on ? Font.Medium : Font.Normal
                                color: chip.modelData.on ? Env.colors.ink : Env.colors.muted
                            }
                            MouseArea { anchors.fill: parent; onClicked: pm.chooseFilter(chip.modelData.id) }
                        }
                    }
                }
            }
            Item { width: 1; height: 10 }
            Rectangle { width: parent.width; height: 1; color: Env.colors.line }
            SearchContent {
                id: content
                width: parent.width
                height: 420
                panel: pm
                preview: preview
            }
            Rectangle { width: parent.width; height: 1; color: Env.colors.line }
            SearchFooter {
                width: parent.width
                height: 40
                panel: pm
            }
        }
        SearchPreviewPane {
            id: preview
            panel: pm
            host: root.host
            visible: pm.content === "panes"
            x: 340 + 1
            y: fieldRow.height + filterRow.height + 10 + 1
            width: card.width - x
            height: 420
        }
        // The outline, over everything, taking no clicks.
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: Env.colors.ring
        }
    }
}
