pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi
import Mivo.Recordings

// The right-hand pane of the search panel: the selected hit with its meeting header, why it matched with the
// marked excerpt, the meeting's gist and the buttons that open it; a recent meeting with its gist and contents;
// or a person with their meetings.
Item {
    id: root
    required property SearchPanelModel panel
    required property SearchHost host
    readonly property var info: panel.preview
    readonly property bool stillPicture: Env.unscrolled
    readonly property bool playing: media.playing
    readonly property bool playerShown: media.playback !== null && !Env.unscrolled
    function skip(seconds) { media.skip(seconds) }
    function stopPlayback() { media.stop() }
    Component.onDestruction: media.stop()

    SearchPreviewMedia {
        id: media
        objectName: "searchPreviewMedia"
        panel: root.panel
        // The environment is read on the pane (an item), where the picture's window sets it.
        still: root.stillPicture
    }

    // The tile of the hit's media: a still of the recording with a play badge, a picture or page, or the kind's
    // glyph.
    component Thumbnail: Item {
        id: tile
        width: 96
        height: 96
        readonly property bool playable: root.info.playable === true
        readonly property string picture: playable ? (media.stillSource.length > 0 ? media.stillSource : media.previewPicture)
                                                   : (media.pictureSource.length > 0 ? media.pictureSource : media.previewPicture)
        readonly property bool enabledNow: playable ? !media.missing : root.info.hasUrl === true
        Accessible.role: Accessible.Button
        Accessible.name: playable ? "Play from here" : "See it large, with the match marked"
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: tile.playable ? "black" : Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
            clip: true
            Image {
                objectName: "searchThumbnail"
                anchors.fill: parent
                anchors.margins: 1
                source: tile.picture
                visible: tile.picture.length > 0
                fillMode: root.info.visualKind === "document" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                smooth: true
                mipmap: true
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: tile.playable ? media.missing : tile.picture.length === 0
                name: tile.playable ? "video.slash" : (root.info.glyph || "")
                color: tile.playable ? Qt.rgba(1, 1, 1, 0.6) : Env.colors.muted2
                pointSize: tile.playable ? 15 : 18
            }
            Rectangle {
                visible: tile.playable && !media.missing
                anchors.centerIn: parent
                width: 28; height: 28; radius: 14
                color: Qt.rgba(0, 0, 0, 0.5)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.2)
                SymbolImage { anchors.centerIn: parent; anchors.horizontalCenterOffset: 1; name: "play.fill"; color: "white"; pointSize: 11 }
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: tile.enabledNow
            onClicked: tile.playable ? media.play() : (root.panel.pageOpen = true)
        }
        QuickTip { anchors.fill: parent; text: tile.playable ? "Play from here" : "See it large, with the match marked" }
    }

    // The header: title and when, the people on the right.
    component Header: Item {
        id: header
        property string title
        property string subtitle
        property bool sample: false
        property var people: []
        property string names
        width: parent ? parent.width : 0
        implicitHeight: Math.max(headTexts.implicitHeight, chips.height)
        Column {
            id: headTexts
            width: header.width - chips.width - 20
            spacing: 4
            Text {
                width: parent.width
                text: header.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily; font.pixelSize: 18; font.weight: Font.DemiBold; font.letterSpacing: -0.2
                color: Env.colors.ink
            }
            Row {
                spacing: 6
                Text {
                    text: header.subtitle
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 12
                    color: Env.colors.muted
                }
                Text {
                    textFormat: Text.PlainText
                    visible: header.sample
                    text: "SAMPLE"
                    font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.DemiBold; font.letterSpacing: 0.5
                    color: Env.colors.accentInk
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Item {
            id: chips
            anchors.right: parent.right
            width: header.people.length > 0 ? peopleChips.width : header.names.length > 0 ? nameChips.width : 0
            height: 26
            SearchPeopleChips { id: peopleChips; visible: header.people.length > 0; people: header.people; withEmail: header.people.length === 1 }
            SearchNameChips { id: nameChips; visible: header.people.length === 0 && header.names.length > 0; names: header.names; maximumWidth: header.width / 2 }
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data
        width: parent ? parent.width : 0
        implicitHeight: inner.implicitHeight + 28
        radius: 10
        color: Env.colors.dark ? Env.colors.surface2 : Env.colors.card
        Column { id: inner; x: 14; y: 14; width: parent.width - 28; spacing: 6 }
    }

    Flickable {
        id: scroller
        visible: root.info.kind === "hit" || root.info.kind === "recent"
        width: parent.width
        height: parent.height - actions.height - 1
        contentHeight: body.height + 48
        clip: true
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            x: 24
            y: 24
            width: scroller.width - 48
            Header {
                title: root.info.headline || ""
                subtitle: root.info.subtitle || ""
                sample: root.info.sample || false
                people: root.info.people || []
                names: root.info.names || ""
            }
            Item { width: 1; height: 18; visible: root.playerShown && root.info.kind === "hit" }
            Rectangle {
                visible: root.playerShown && root.info.kind === "hit"
                width: parent.width
                height: 220
                radius: 10
                color: "black"
                clip: true
                SearchPreviewPlayer {
                    anchors.fill: parent
                    media: media
                    shown: root.playerShown
                }
            }
            Item { width: 1; height: 18 }
            // A hit: why it matched, with the marked excerpt; the media's tile beside it.
            Card {
                visible: root.info.kind === "hit"
                Item {
                    width: parent.width
                    height: Math.max(reasonColumn.height, thumbColumn.visible ? thumbColumn.height : 0)
                    Column {
                        id: reasonColumn
                        width: parent.width - (thumbColumn.visible ? thumbColumn.width + 40 : 0)
                        spacing: 6
                Row {
                    spacing: 5
                    SymbolImage { name: root.info.reasonSymbol || ""; color: Env.colors.accentInk; pointSize: 12; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "searchReason"
                        text: root.info.reasonText || ""
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                        color: Env.colors.accentInk
                    }
                }
                MarkedLabel {
                    objectName: "searchSnippet"
                    visible: !!root.info.snippet
                    width: parent.width
                    text: root.info.snippet ? root.info.snippet.text : ""
                    marks: root.info.snippet ? root.info.snippet.marks : []
                    highlight: true
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Env.colors.ink
                    markColor: Env.colors.ink
                    markFill: Env.colors.marker
                    lineSpacing: 5
                    maximumLineCount: 7
                }
                    }
                    Column {
                        id: thumbColumn
                        visible: !!root.info.visualId && !root.playerShown
                        anchors.right: parent.right
                        spacing: 6
                        Thumbnail {}
                        Text {
                            textFormat: Text.PlainText
                            visible: (root.info.time || "").length > 0
                            anchors.right: parent.right
                            text: root.info.time || ""
                            font.family: Theme.fontFamily; font.pixelSize: 11; font.weight: Font.Medium
                            color: Env.colors.muted
                        }
                    }
                }
            }
            // A recent meeting's gist sits in the card; a hit's below it.
            Card {
                visible: root.info.kind === "recent" && !!root.info.gist
                Text {
                    textFormat: Text.PlainText
                    text: root.info.gist ? root.info.gist.label : ""
                    font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                    color: Env.colors.muted
                }
                MarkedLabel {
                    width: parent.width
                    text: root.info.gist ? root.info.gist.text : ""
                    marks: root.info.gist ? root.info.gist.marks : []
                    highlight: true
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Env.colors.ink
                    markColor: Env.colors.ink
                    markFill: Env.colors.marker
                    lineSpacing: 5
                    maximumLineCount: 8
                }
            }
            Item { width: 1; height: 18; visible: root.info.kind === "hit" && !!root.info.gist }
            Column {
                visible: root.info.kind === "hit" && !!root.info.gist
                x: 16
                width: parent.width - 32
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: root.info.gist ? root.info.gist.label : ""
                    font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                    color: Env.colors.muted
                }
                MarkedLabel {
                    width: parent.width
                    text: root.info.gist ? root.info.gist.text : ""
                    marks: root.info.gist ? root.info.gist.marks : []
                    highlight: true
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    color: Qt.rgba(Env.colors.ink.r, Env.colors.ink.g, Env.colors.ink.b, 0.85)
                    markColor: Env.colors.ink
                    markFill: Env.colors.marker
                    lineSpacing: 4
                    maximumLineCount: 5
                }
            }
            Item { width: 1; height: root.info.gist ? 16 : 0; visible: root.info.kind === "recent" }
            Row {
                visible: root.info.kind === "recent" && (root.info.contents || []).length > 0
                x: root.info.gist ? 16 : 0
                spacing: 16
                Repeater {
                    model: root.info.contents || []
                    delegate: Row {
                        id: entry
                        required property var modelData
                        spacing: 5
                        SymbolImage { name: entry.modelData.symbol; color: Env.colors.muted; pointSize: 11; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: entry.modelData.text
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily; font.pixelSize: 12
                            color: Env.colors.muted
                        }
                    }
                }
            }
        }
    }

    // The action bar under a hit or a recent meeting.
    Rectangle {
        visible: scroller.visible
        y: scroller.height
        width: parent.width
        height: 1
        color: Env.colors.line
    }
    Row {
        id: actions
        visible: scroller.visible
        anchors.bottom: parent.bottom
        x: 24
        height: 36 + 28
        spacing: 8
        PrimaryButton {
            anchors.verticalCenter: parent.verticalCenter
            text: root.info.kind === "recent" ? "Search in this meeting" : "Open meeting"
            onClicked: root.panel.open(root.info.kind === "recent" ? false : true)
        }
        SecondaryButton {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.info.kind === "recent" || root.info.secondary === true
            text: root.info.kind === "recent" ? "Open meeting" : (root.info.primaryTitle || "")
            onClicked: root.panel.open(root.info.kind === "recent" ? true : false)
        }
    }

    // The large page over the pane, laid over it with a fade and a scale from 98 % about the centre. It stays made
    // while the pane lives (its page comes from the media, which makes one only while it is open).
    SearchPageView {
        id: pageView
        objectName: "searchPageView"
        readonly property bool open: root.panel.pageOpen && root.info.kind === "hit" && root.info.hasUrl === true
                                     && !!root.info.visualId
        anchors.fill: parent
        z: 5
        media: media
        title: root.info.pageTitle || ""
        glyph: root.info.glyph || ""
        page: root.info.page || 0
        onOpenFile: root.panel.open(false)
        onClose: root.panel.pageOpen = false
        opacity: open ? 1 : 0
        scale: open || Theme.reduceMotion ? 1 : 0.98
        visible: opacity > 0
        enabled: open
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }

    // A person: who, how many meetings together, and the meetings.
    Column {
        visible: root.info.kind === "person"
        x: 24
        y: 24
        width: parent.width - 48
        height: parent.height - 48
        Row {
            spacing: 14
            PersonAvatar { email: root.info.email || ""; label: root.info.name || ""; size: 44 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    text: root.info.name || ""
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
                    color: Env.colors.ink
                }
                Text {
                    text: root.info.email || ""
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 12
                    color: Env.colors.muted
                }
            }
        }
        Item { width: 1; height: 22 }
        Text {
            textFormat: Text.PlainText
            text: root.info.count || ""
            font.family: Theme.fontFamily; font.pixelSize: 11; font.weight: Font.Medium
            color: Env.colors.muted
        }
        Item { width: 1; height: 6 }
        Flickable {
            x: -10
            width: parent.width + 20
            height: parent.height - y
            contentHeight: meetingList.height
            clip: true
            interactive: !Env.unscrolled
            Column {
                id: meetingList
                width: parent.width
                spacing: 2
                Repeater {
                    model: root.info.meetings || []
                    delegate: PersonMeetingRow {
                        required property var modelData
                        width: meetingList.width
                        title: modelData.title
                        details: modelData.details
                        recorded: modelData.recorded
                        onClicked: root.panel.openPicked(modelData.key)
                    }
                }
            }
        }
    }
}
