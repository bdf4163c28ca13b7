import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Recordings

// The Recordings section: the title with the count, the search field and Select / Done, the recordings by day
// and the screenshots as one lazily drawn list, the empty state, and the selection bar of select mode (the count
// and size of the selection, Select all, Delete videos, Delete everything). Ctrl+A selects all and Escape ends
// select mode while it is on.
Item {
    id: root
    property RecordingsPage page: null
    property real paneWidth: width
    implicitHeight: Env.unscrolled ? list.contentHeight : 400

    Component.onCompleted: if (root.page) root.page.shown()
    Component.onDestruction: if (root.page) root.page.left()

    Shortcut {
        sequence: "Ctrl+A"
        enabled: root.page !== null && root.page.selecting
        onActivated: root.page.toggleAll()
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.page !== null && root.page.selecting
        onActivated: root.page.selecting = false
    }

    RecordingsListView {
        id: list
        objectName: "recordingsList"
        anchors.fill: parent
        page: root.page
        paneWidth: root.paneWidth
        model: root.page && !root.page.libraryEmpty ? root.page : null
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        cacheBuffer: 400
        // No current row: the list would hand the keyboard focus to it whenever the rows change (at each key
        // typed into the search field).
        currentIndex: -1
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled }
        header: PageColumn {
            id: heading
            readonly property RecordingsListView view: ListView.view as RecordingsListView
            readonly property RecordingsPage page: view ? view.page : null
            width: view ? view.width : 0
            paneWidth: view ? view.paneWidth : 0
            implicitHeight: head.implicitHeight
            // The list does not follow a header that grows after its first layout: a list shown from its
            // beginning keeps showing the whole header.
            property real lastHeight: 0
            onHeightChanged: {
                if (view && view.contentY <= -lastHeight + 0.5)
                    view.contentY = -height
                lastHeight = height
            }
            Column {
                id: head
                width: parent.width
                Item { width: 1; height: 36 }
                Item {
                    width: parent.width
                    height: Math.max(titles.implicitHeight, tools.height) + 12
                    Column {
                        id: titles
                        spacing: 6
                        Text {
                            text: "Recordings"
                            textFormat: Text.PlainText
                            font: Theme.title
                            color: Env.colors.ink
                        }
                        Text {
                            visible: text.length > 0
                            text: heading.page ? heading.page.subtitle : ""
                            textFormat: Text.PlainText
                            font: Theme.body
                            color: Env.colors.muted
                        }
                    }
                    Row {
                        id: tools
                        visible: heading.page !== null && !heading.page.libraryEmpty
                        anchors.right: parent.right
                        spacing: 8
                        readonly property real room: parent.width - titles.implicitWidth - 12 - selectButton.width - 8
                        TolvaTextField {
                            id: search
                            objectName: "recordingsSearch"
                            visible: tools.room >= 140
                            width: tools.room >= 220 ? 220 : 140
                            placeholder: tools.room >= 220 ? "Search recordings" : "Search"
                            icon: "magnifyingglass"
                            onTextChanged: if (heading.page) heading.page.query = text
                        }
                        SecondaryButton {
                            id: selectButton
                            objectName: "selectButton"
                            text: heading.page && heading.page.selecting ? "Done" : "Select"
                            onClicked: heading.page.selecting = !heading.page.selecting
                        }
                    }
                }
                Text {
                    objectName: "noMatch"
                    visible: heading.page !== null && heading.page.noMatch.length > 0
                    x: 0
                    topPadding: 0
                    bottomPadding: 20
                    text: heading.page ? heading.page.noMatch : ""
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                }
            }
        }
        footer: Item {
            readonly property RecordingsListView view: ListView.view as RecordingsListView
            width: 1
            height: view && view.page && view.page.selecting ? 84 + 56 : 56
        }
        delegate: PageColumn {
            id: row
            required property int index
            required property string kind
            required property string label
            required property string countText
            required property bool screenshotsDivider
            required property var model
            readonly property RecordingsListView view: ListView.view as RecordingsListView
            width: view ? view.width : 0
            paneWidth: view ? view.paneWidth : 0
            implicitHeight: loader.item ? (loader.item as Item).height : 0
            // The row's view, made from the form of its kind (the forms are compiled with this page: no file to
            // look up per row); a reused row that comes back as another kind gets a new one. A row leaving the
            // list reads its roles as undefined once more, hence the defaults.
            // qmllint disable unqualified
            Loader {
                id: loader
                // Row highlights reach 12 points into the page margin.
                x: -12
                width: parent.width + 24
                sourceComponent: row.kind === "divider" ? dividerForm : row.kind === "recording" ? recordingForm : screenshotForm
            }
            Component {
                id: dividerForm
                DayDivider {
                    width: loader.width
                    label: row.label
                    countText: row.countText
                    extraSpace: row.screenshotsDivider
                }
            }
            Component {
                id: recordingForm
                RecordingRow {
                    width: loader.width
                    list: row.view
                    page: row.view ? row.view.page : null
                    key: row.model.key ?? ""
                    title: row.model.title ?? ""
                    time: row.model.time ?? ""
                    duration: row.model.duration ?? ""
                    hasVideo: row.model.hasVideo === true
                    recordingNow: row.model.recordingNow === true
                    isSample: row.model.isSample === true
                    summarising: row.model.summarising === true
                    hasSummary: row.model.hasSummary === true
                    faces: row.model.faces ?? []
                    selected: row.model.selected === true
                    selectable: row.model.selectable === true
                    item: row.model.item ?? -1
                }
            }
            Component {
                id: screenshotForm
                ScreenshotRow {
                    width: loader.width
                    list: row.view
                    page: row.view ? row.view.page : null
                    key: row.model.key ?? ""
                    title: row.model.title ?? ""
                    when: row.model.when ?? ""
                    source: row.model.source ?? ""
                    selected: row.model.selected === true
                    item: row.model.item ?? -1
                }
            }
            // qmllint enable unqualified
        }
    }

    PageColumn {
        visible: root.page !== null && root.page.libraryEmpty
        y: 36 + 80
        width: parent.width
        paneWidth: root.paneWidth
        EmptyState {
            objectName: "recordingsEmpty"
            width: parent.width
            symbol: "waveform"
            title: "No recordings yet"
            detail: root.page ? root.page.emptyDetail : ""
        }
    }

    // The selection bar of select mode, in the page column, 20 points above the bottom.
    PageColumn {
        id: barColumn
        objectName: "selectionBar"
        width: parent.width
        height: 64
        paneWidth: root.paneWidth
        y: parent.height - height - 20 + (shown ? 0 : 12)
        readonly property bool shown: root.page !== null && root.page.selecting
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
            BoxShadow { anchors.fill: parent; radius: 14; blur: 18; offsetY: 6; color: Env.colors.floatShadow; z: -1 }
            Column {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "selectionCount"
                    text: root.page && root.page.hasChosen ? root.page.countLine : "Select recordings or screenshots"
                    textFormat: Text.PlainText
                    font: Theme.bodyStrong
                    color: root.page && root.page.hasChosen ? Env.colors.ink : Env.colors.muted
                }
                Text {
                    visible: root.page !== null && root.page.hasChosen
                    text: root.page ? root.page.bytesLine : ""
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                TertiaryButton {
                    objectName: "selectAllButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.page && root.page.allSelected ? "Deselect all" : "Select all"
                    onClicked: root.page.toggleAll()
                }
                // The tip lies over the button, not in it (a button's children join its label row).
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: deleteVideos.width
                    height: deleteVideos.height
                    SecondaryButton {
                        id: deleteVideos
                        objectName: "deleteVideosButton"
                        text: "Delete videos"
                        enabled: root.page !== null && root.page.canDeleteVideos
                        onClicked: root.page.deleteVideos()
                    }
                    QuickTip {
                        anchors.fill: parent
                        text: root.page && root.page.canDeleteVideos ? "Keeps transcripts, summaries and prep" : "None of the selected recordings has a video"
                    }
                }
                SecondaryButton {
                    objectName: "deleteEverythingButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Delete everything"
                    destructive: true
                    enabled: root.page !== null && root.page.hasChosen
                    onClicked: root.page.deleteEverything()
                }
            }
        }
    }
}
