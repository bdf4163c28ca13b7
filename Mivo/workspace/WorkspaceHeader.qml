pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The meeting page's header in the page column: the top bar (back, search, copy link, join or recap, the
// meeting options), the title, the details row and the tab bar. Narrower windows first shrink the search button,
// then show the actions as symbols; the details row drops the names, then the platform.
Item {
    id: root
    required property WorkspacePage page
    property real paneWidth: width
    signal removalWanted()
    implicitHeight: column.implicitHeight + 16
    height: implicitHeight

    PageColumn {
        id: inner
        y: 16
        width: root.width
        paneWidth: root.paneWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 0

            // --- Top bar -------------------------------------------------------------------------------------
            Item {
                id: bar
                width: parent.width
                height: 32
                TertiaryButton {
                    id: back
                    objectName: "backButton"
                    x: -8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.page.backTitle
                    symbol: "chevron.left"
                    onClicked: root.page.back()
                }
                // Which variant of the search and actions fits between the back button (and 16 points) and the
                // meeting options.
                readonly property real room: width - (back.x + back.width) - 16 - (options.visible ? options.width + 8 : 0)
                // The search button is 210 points wide with its text and 74 without, or as wide as its symbol,
                // text and key cap need: this desktop writes the shortcut "Ctrl+F", wider than the two glyphs
                // those widths were made for, and the cap must never cover the symbol or the text.
                readonly property real narrowSearchWidth: Math.max(74, 10 + searchGlyph.implicitWidth + 8 + searchKey.implicitWidth + 6)
                readonly property real wideSearchWidth: Math.max(210, narrowSearchWidth + searchText.implicitWidth + 8)
                readonly property bool wideSearch: wideSearchWidth + 8 + labelled.implicitWidth <= room
                readonly property bool compactActions: !wideSearch && narrowSearchWidth + 8 + labelled.implicitWidth > room
                Row {
                    id: group
                    anchors.right: options.visible ? options.left : parent.right
                    anchors.rightMargin: options.visible ? 8 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Rectangle {
                        id: search
                        objectName: "searchButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: bar.wideSearch ? bar.wideSearchWidth : bar.narrowSearchWidth
                        height: 32
                        radius: 8
                        color: Env.colors.card
                        Row {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            SymbolImage {
                                id: searchGlyph
                                objectName: "searchGlyph"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "magnifyingglass"
                                pointSize: 12
                                color: Env.colors.muted
                            }
                            Text {
                                id: searchText
                                objectName: "searchText"
                                visible: bar.wideSearch
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Search this meeting"
                                textFormat: Text.PlainText
                                font: Theme.uiFont(13, 400)
                                color: Env.colors.muted
                            }
                        }
                        KeyCap {
                            id: searchKey
                            objectName: "searchKey"
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            shortcut: "Ctrl+F"
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Search this meeting"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.page.openSearch()
                        }
                        QuickTip { anchors.fill: parent; text: "Search this meeting" }
                    }
                    WorkspaceActions {
                        id: labelled
                        objectName: "actionsLabelled"
                        visible: !bar.compactActions
                        anchors.verticalCenter: parent.verticalCenter
                        page: root.page
                        compact: false
                    }
                    // The symbols-only buttons, made from their file the first time the bar is that narrow (most
                    // windows never are) and kept after. A file, not an inline component: Qt 6.4 makes no bound
                    // component from a Loader.
                    Loader {
                        objectName: "actionsCompact"
                        readonly property bool wanted: bar.width > 0 && bar.compactActions
                        visible: wanted
                        anchors.verticalCenter: parent.verticalCenter
                        function make() {
                            if (wanted && !item)
                                setSource("qrc:/qt/qml/Mivo/Workspace/WorkspaceActions.qml",
                                          {page: Qt.binding(() => root.page), compact: true})
                        }
                        onWantedChanged: make()
                        Component.onCompleted: make()
                    }
                }
                Item {
                    id: options
                    objectName: "meetingOptions"
                    visible: root.page.hasOptionsMenu
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "ellipsis"
                        pointSize: 15
                        color: Env.colors.muted
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (!options.menu)
                                options.menu = menuMaker.createObject(options) as Menu
                            options.menu.popup(options, 0, options.height)
                        }
                    }
                    QuickTip { anchors.fill: parent; text: "Meeting options" }
                    // The options menu, made on its first opening (a menu and its items are dear to make with
                    // every meeting's page).
                    property Menu menu: null
                    Component {
                        id: menuMaker
                        Menu {
                            padding: 5
                            background: Rectangle {
                                implicitWidth: 220
                                radius: 8
                                color: Env.colors.surface
                                border.width: 1
                                border.color: Env.colors.line
                            }
                            MenuItem {
                                objectName: "removeFromCalendar"
                                height: 26
                                contentItem: Row {
                                    spacing: 8
                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "calendar.badge.minus"
                                        pointSize: 13
                                        color: Env.colors.red
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: root.page.removalTitle
                                        textFormat: Text.PlainText
                                        font: Theme.uiFont(13, 400)
                                        color: Env.colors.red
                                    }
                                }
                                onTriggered: root.removalWanted()
                            }
                        }
                    }
                }
                Shortcut {
                    sequence: "Ctrl+F"
                    onActivated: root.page.openSearch()
                }
            }

            // --- Title ---------------------------------------------------------------------------------------
            Item { width: 1; height: 22 }
            Row {
                width: parent.width
                spacing: 10
                Text {
                    id: titleText
                    objectName: "meetingTitle"
                    width: Math.min(implicitWidth, parent.width - (sample.visible ? sample.width + 10 : 0))
                    text: root.page.title
                    textFormat: Text.PlainText
                    font: Theme.uiFont(22, 600)
                    color: Env.colors.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                SamplePill {
                    id: sample
                    visible: root.page.isSample
                    y: titleText.baselineOffset - height / 2 - 4
                }
            }

            // --- Details row ---------------------------------------------------------------------------------
            Item { width: 1; height: 8 }
            Item {
                id: details
                objectName: "detailsRow"
                width: parent.width
                height: 20
                readonly property real fixedWidth: when.implicitWidth + (length.visible ? 18 + length.implicitWidth : 0)
                                                   + (people.hasPeople ? 18 + faces.implicitWidth : 0)
                readonly property bool showPlatform: fixedWidth + 18 + platformTag.implicitWidth <= width
                readonly property bool showNames: showPlatform && fixedWidth + 18 + platformTag.implicitWidth + 7 + names.implicitWidth <= width
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 18
                    WorkspaceDetail { id: when; symbol: "calendar"; text: root.page.whenLine }
                    WorkspaceDetail { id: length; visible: root.page.lengthLine.length > 0; symbol: "clock"; text: root.page.lengthLine }
                    Row {
                        id: platformTag
                        objectName: "detailsPlatform"
                        visible: details.showPlatform
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: Theme.platformSymbol(root.page.platform)
                            pointSize: 12
                            color: Env.colors.platformColor(root.page.platform)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.page.platform
                            textFormat: Text.PlainText
                            font: Theme.uiFont(13, 400)
                            color: Env.colors.muted
                        }
                    }
                    Row {
                        id: people
                        readonly property bool hasPeople: root.page.faces.length > 0
                        visible: hasPeople
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 7
                        AvatarStack {
                            id: faces
                            anchors.verticalCenter: parent.verticalCenter
                            faces: root.page.faces
                            size: 18
                            max: 4
                        }
                        Text {
                            id: names
                            objectName: "detailsNames"
                            visible: details.showNames
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.page.peopleNames
                            textFormat: Text.PlainText
                            font: Theme.uiFont(13, 400)
                            color: Env.colors.muted
                        }
                    }
                }
            }

            // --- Tabs ----------------------------------------------------------------------------------------
            Item { width: 1; height: 24 }
            UnderlineTabs {
                objectName: "workspaceTabs"
                width: parent.width
                tabs: root.page.tabs
                selection: root.page.tab
                onPicked: (value) => root.page.selectTab(value)
            }
        }
    }
}
