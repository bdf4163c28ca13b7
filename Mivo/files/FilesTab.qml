pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Mivo.Ui
import Mivo.Recordings
import Mivo.Files

// The meeting page's Files tab: the header (add files, add a link, pin a file or a link to every meeting), the
// link form, the pinned files ("In every meeting"), the meeting's own files by kind, and the empty state. Files
// and web addresses dropped anywhere on the tab are added; the whole tab lights up while they hover.
Item {
    id: root
    // The meeting's key and the meeting files the tab lists.
    required property string meetingKey
    property MeetingFiles files: null
    property real paneWidth: width
    property FilesTabModel tab: root.files ? root.files.tab(root.meetingKey) : null
    property bool addingLink: false
    property bool pinningLink: false
    property string linkError
    implicitHeight: scroll.contentHeight

    function closeForm() {
        root.addingLink = false
        root.pinningLink = false
        root.linkError = ""
    }
    function submitLink() {
        const text = form.linkText.replace(/^[ \t]+|[ \t]+$/g, "")
        if (text.length === 0 || !root.tab)
            return
        if (root.pinningLink) {
            const pinned = root.tab.pinLink(text, form.linkTitle)
            if (pinned < 0) {
                root.linkError = "That doesn't look like a web address."
            } else if (pinned > 0) {
                form.linkText = ""
                form.linkTitle = ""
                root.closeForm()
            }
            return
        }
        if (root.tab.addLink(text, form.linkTitle)) {
            form.linkText = ""
            form.linkTitle = ""
            root.closeForm()
        } else {
            root.linkError = "That doesn't look like a web address."
        }
    }

    // The tab's scroll: the content in the page column, 36 points below the tab bar and 56 above the end;
    // whole-page pictures lay out unscrolled.
    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: inner.implicitHeight
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled }
        PageColumn {
            id: inner
            width: scroll.width
            paneWidth: root.paneWidth
            implicitHeight: content.implicitHeight + 36 + 56
        Column {
            id: content
            y: 36
            width: parent.width
            spacing: 26

            Item {
                id: header
                width: parent.width
                height: buttons.height
                Row {
                    id: buttons
                    spacing: 8
                    SecondaryButton {
                        objectName: "addFilesButton"
                        text: "Add files"
                        symbol: "plus"
                        onClicked: if (root.tab) root.tab.choose(false)
                    }
                    SecondaryButton {
                        objectName: "addLinkButton"
                        text: "Add link"
                        symbol: "link"
                        onClicked: {
                            if (root.addingLink) {
                                root.closeForm()
                            } else {
                                root.linkError = ""
                                root.addingLink = true
                                focusLater.start()
                            }
                        }
                    }
                    SecondaryButton {
                        id: pinButton
                        objectName: "pinMenuButton"
                        text: "Pin"
                        symbol: "pin"
                        onClicked: pinMenu.popup(pinButton, 0, pinButton.height + 4)
                        ContextMenu {
                            id: pinMenu
                            entries: [{ text: "Pin a file to every meeting…", symbol: "doc", action: "file" },
                                      { text: "Pin a link to every meeting…", symbol: "link", action: "link" }]
                            onChosen: (action) => {
                                if (action === "file") {
                                        if (root.tab) root.tab.choose(true)
                                } else {
                                    root.linkError = ""
                                    root.pinningLink = true
                                    root.addingLink = true
                                    focusLater.start()
                                }
                            }
                        }
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Drop files anywhere"
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted2
                }
            }

            LinkForm {
                id: form
                objectName: "linkForm"
                visible: root.addingLink
                width: parent.width
                pinning: root.pinningLink
                error: root.linkError
                onSubmit: root.submitLink()
                onDismiss: root.closeForm()
            }

            Column {
                objectName: "pinnedSection"
                visible: root.tab !== null && root.tab.pinned.length > 0
                width: parent.width
                spacing: 10
                Row {
                    spacing: 8
                    Overline { text: "In every meeting"; icon: "pin.fill"; hue: Theme.Amber }
                    Text {
                        anchors.baseline: parent.children[0].baseline
                        text: "Pinned once, here for every call"
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Env.colors.muted2
                    }
                }
                CardGrid { width: parent.width; cards: root.tab ? root.tab.pinned : []; tab: root.tab }
            }

            Repeater {
                model: root.tab ? root.tab.sections : []
                delegate: Column {
                    id: section
                    required property var modelData
                    width: parent.width
                    spacing: 10
                    Overline { text: section.modelData.title; hue: Theme.Slate }
                    CardGrid { width: parent.width; cards: section.modelData.cards; tab: root.tab }
                }
            }

            Text {
                objectName: "onlyPinnedNote"
                visible: root.tab !== null && !root.tab.hasOwn && root.tab.pinned.length > 0
                width: parent.width
                text: "Nothing added just for this meeting yet. Drop files here, or right-click a file to pin it to every meeting."
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted2
                wrapMode: Text.Wrap
            }

            EmptyState {
                objectName: "filesEmpty"
                visible: root.tab !== null && root.tab.count === 0
                width: parent.width
                symbol: "folder"
                title: "No files yet"
                detail: "Images, PDFs, decks, videos and links for this meeting live here, and open full-screen with one click during the call."
                actionTitle: "Add files"
                onAction: if (root.tab) root.tab.choose(false)
            }
        }
        }
    }
    Timer {
        id: focusLater
        interval: 0
        onTriggered: form.focusAddress()
    }

    // Files and addresses dragged over the tab (not in still pictures).
    DropArea {
        id: drop
        anchors.fill: parent
        enabled: !Env.unscrolled
        keys: ["text/uri-list"]
        onDropped: (event) => {
            const urls = []
            for (let i = 0; i < event.urls.length; ++i)
                urls.push(event.urls[i])
            if (root.tab)
                root.tab.drop(urls)
            event.acceptProposedAction()
        }
    }
    Rectangle {
        objectName: "dropHighlight"
        anchors.fill: parent
        anchors.margins: 20
        radius: 18
        opacity: drop.containsDrag ? 1 : 0
        visible: opacity > 0
        color: Qt.rgba(Env.colors.accentTint.r, Env.colors.accentTint.g, Env.colors.accentTint.b, 0.7)
        Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        DashedBorder { anchors.fill: parent; radius: 18; color: Env.colors.accent }
        Column {
            anchors.centerIn: parent
            spacing: 6
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "arrow.down.doc"
                pointSize: 26
                color: Env.colors.accentInk
            }
            Text {
                text: "Drop to add to " + (root.tab ? root.tab.title : "")
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.accentInk
            }
        }
    }

    // The tab's own dialogs, where the session has no file chooser of the desktop's.
    Connections {
        target: root.tab
        function onOwnDialogWanted(pin) { pin ? pinPicker.open() : picker.open() }
    }
    FileDialog {
        id: picker
        fileMode: FileDialog.OpenFiles
        currentFolder: root.tab ? root.tab.pickFolder : ""
        nameFilters: ["Images, PDFs, movies, presentations, spreadsheets and text (*.png *.jpg *.jpeg *.gif *.heic *.webp *.pdf *.mov *.mp4 *.m4v *.webm *.key *.ppt *.pptx *.odp *.xls *.xlsx *.ods *.csv *.txt *.md *.doc *.docx *.odt)", "All files (*)"]
        onAccepted: if (root.tab) root.tab.addFiles(picker.selectedFiles)
    }
    FileDialog {
        id: pinPicker
        title: "These will be in every meeting's Files."
        acceptLabel: "Pin"
        fileMode: FileDialog.OpenFiles
        currentFolder: root.tab ? root.tab.pickFolder : ""
        onAccepted: if (root.tab) root.tab.pinFiles(pinPicker.selectedFiles)
    }
}
