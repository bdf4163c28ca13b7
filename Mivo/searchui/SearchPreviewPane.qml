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
    readonly property var data: panel.preview
    readonly property bool playing: media.playing
    readonly property bool playerShown: media.playback !== null && !Env.unscrolled
    function skip(seconds) { media.skip(seconds) }
    function stopPlayback() { media.stop() }
    Component.onDestruction: media.stop()

    SearchPreviewMedia {
        id: media
        objectName: "searchPreviewMedia"
        panel: root.panel
        still: Env.unscrolled
    }

    // The tile of the hit's media: a still of the recording with a play badge, a picture or page, or the kind's
    // glyph.
    component Thumbnail: Item {
        id: tile
        width: 96
        height: 96
        readonly property bool playable: root.data.playable === true
        readonly property string picture: playable ? media.stillSource
                                                   : (media.pictureSource.length > 0 ? media.pictureSource : media.previewPicture)
        readonly property bool enabledNow: playable ? !media.missing : root.data.hasUrl === true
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
                fillMode: root.data.visualKind === "document" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                smooth: true
                mipmap: true
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: tile.playable ? media.missing : tile.picture.length === 0
                name: tile.playable ? "video.slash" : (root.data.glyph || "")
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
                    font.family: Theme.fontFamily; font.pixelSize: 12.5
                    color: Env.colors.muted
                }
                Text {
                    visible: header.sample
                    text: "SAMPLE"
                    font.family: Theme.fontFamily; font.pixelSize: 10.5; font.weight: Font.DemiBold; font.letterSpacing: 0.5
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
        visible: root.data.kind === "hit" || root.data.kind === "recent"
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
                title: root.data.headline || ""
                subtitle: root.data.subtitle || ""
                sample: root.data.sample || false
                people: root.data.people || []
                names: root.data.names || ""
            }
            Item { width: 1; height: 18; visible: root.playerShown && root.data.kind === "hit" }
            Rectangle {
                visible: root.playerShown && root.data.kind === "hit"
                width: parent.width
                height: 220
                radius: 10
                color: "black"
                clip: true
                Loader {
                    anchors.fill: parent
                    active: root.playerShown
                    sourceComponent: MeetingPlayer { playback: media.playback; compact: true; showsCaptions: true } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                }
            }
            Item { width: 1; height: 18 }
            // A hit: why it matched, with the marked excerpt; the media's tile beside it.
            Card {
                visible: root.data.kind === "hit"
                Item {
                    width: parent.width
                    height: Math.max(reasonColumn.height, thumbColumn.visible ? thumbColumn.height : 0)
                    Column {
                        id: reasonColumn
                        width: parent.width - (thumbColumn.visible ? thumbColumn.width + 40 : 0)
                        spacing: 6
                Row {
                    spacing: 5
                    SymbolImage { name: root.data.reasonSymbol || ""; color: Env.colors.accentInk; pointSize: 12; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "searchReason"
                        text: root.data.reasonText || ""
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                        color: Env.colors.accentInk
                    }
                }
                MarkedText {
                    objectName: "searchSnippet"
                    visible: !!root.data.snippet
                    width: parent.width
                    text: root.data.snippet ? root.data.snippet.text : ""
                    marks: root.data.snippet ? root.data.snippet.marks : []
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
                        visible: !!root.data.visualId && !root.playerShown
                        anchors.right: parent.right
                        spacing: 6
                        Thumbnail {}
                        Text {
                            visible: (root.data.time || "").length > 0
                            anchors.right: parent.right
                            text: root.data.time || ""
                            font.family: Theme.fontFamily; font.pixelSize: 11.5; font.weight: Font.Medium
                            color: Env.colors.muted
                        }
                    }
                }
            }
            // A recent meeting's gist sits in the card; a hit's below it.
            Card {
                visible: root.data.kind === "recent" && !!root.data.gist
                Text {
                    text: root.data.gist ? root.data.gist.label : ""
                    font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                    color: Env.colors.muted
                }
                MarkedText {
                    width: parent.width
                    text: root.data.gist ? root.data.gist.text : ""
                    marks: root.data.gist ? root.data.gist.marks : []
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
            Item { width: 1; height: 18; visible: root.data.kind === "hit" && !!root.data.gist }
            Column {
                visible: root.data.kind === "hit" && !!root.data.gist
                x: 16
                width: parent.width - 32
                spacing: 6
                Text {
                    text: root.data.gist ? root.data.gist.label : ""
                    font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
                    color: Env.colors.muted
                }
                MarkedText {
                    width: parent.width
                    text: root.data.gist ? root.data.gist.text : ""
                    marks: root.data.gist ? root.data.gist.marks : []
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
            Item { width: 1; height: root.data.gist ? 16 : 0; visible: root.data.kind === "recent" }
            Row {
                visible: root.data.kind === "recent" && (root.data.contents || []).length > 0
                x: root.data.gist ? 16 : 0
                spacing: 16
                Repeater {
                    model: root.data.contents || []
                    delegate: Row {
                        id: entry
                        required property var modelData
                        spacing: 5
                        SymbolImage { name: entry.modelData.symbol; color: Env.colors.muted; pointSize: 11; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: entry.modelData.text
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily; font.pixelSize: 12.5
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
            text: root.data.kind === "recent" ? "Search in this meeting" : "Open meeting"
            onClicked: root.panel.open(root.data.kind === "recent" ? false : true)
        }
        SecondaryButton {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.data.kind === "recent" || root.data.secondary === true
            text: root.data.kind === "recent" ? "Open meeting" : (root.data.primaryTitle || "")
            onClicked: root.panel.open(root.data.kind === "recent" ? true : false)
        }
    }

    // The large page over the pane.
    Loader {
        anchors.fill: parent
        z: 5
        active: root.panel.pageOpen && root.data.kind === "hit" && root.data.hasUrl === true && !!root.data.visualId
        sourceComponent: SearchPageView {
            media: media /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            title: root.data.pageTitle || "" /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            glyph: root.data.glyph || "" /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            page: root.data.page || 0 /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            onOpenFile: root.panel.open(false) /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            onClose: root.panel.pageOpen = false /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
        }
    }

    // A person: who, how many meetings together, and the meetings.
    Column {
        visible: root.data.kind === "person"
        x: 24
        y: 24
        width: parent.width - 48
        height: parent.height - 48
        Row {
            spacing: 14
            PersonAvatar { email: root.data.email || ""; label: root.data.name || ""; size: 44 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    text: root.data.name || ""
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
                    color: Env.colors.ink
                }
                Text {
                    text: root.data.email || ""
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily; font.pixelSize: 12.5
                    color: Env.colors.muted
                }
            }
        }
        Item { width: 1; height: 22 }
        Text {
            text: root.data.count || ""
            font.family: Theme.fontFamily; font.pixelSize: 11.5; font.weight: Font.Medium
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
                    model: root.data.meetings || []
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
