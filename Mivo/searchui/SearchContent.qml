pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The content area of the search panel: the grouped list (with the folded groups' "Show N more", the weaker
// matches, "Show more" and the compact smart-search offer) beside the preview pane, or a centred message, or the
// offer for a query without an exact match.
Item {
    id: root
    required property SearchPanelModel panel
    property Item preview: null

    // A centred title over an optional detail.
    Column {
        id: message
        visible: root.panel.content === "message"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 6
        Text {
            objectName: "searchMessageTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.panel.messageTitle
            textFormat: Text.PlainText
            font: Theme.bodyStrong
            color: Env.colors.ink
        }
        Text {
            visible: text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.panel.messageDetail
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
        }
    }

    Column {
        visible: root.panel.content === "offer"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 18
        Column {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.panel.messageTitle
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.panel.messageDetail
                font: Theme.callout
                color: Env.colors.muted
            }
        }
        SmartSearchOffer { width: parent.width; panel: root.panel; compact: false }
    }

    Item {
        id: panes
        visible: root.panel.content === "panes"
        anchors.fill: parent
        Flickable {
            id: listPane
            objectName: "searchList"
            width: 340
            height: parent.height
            clip: true
            contentHeight: list.height
            interactive: !Env.unscrolled
            boundsBehavior: Flickable.StopAtBounds
            // The smallest scroll that brings the selected row into view.
            function reveal(row) {
                if (!row || !row.selected)
                    return
                const top = row.mapToItem(list, 0, 0).y
                const bottom = top + row.height
                let to = contentY
                if (top < contentY)
                    to = top - 8
                else if (bottom > contentY + height)
                    to = bottom - height + 8
                to = Math.max(0, Math.min(to, contentHeight - height))
                if (to !== contentY) {
                    scroll.to = to
                    scroll.restart()
                }
            }
            NumberAnimation { id: scroll; target: listPane; property: "contentY"; duration: Theme.fadeMs; easing.type: Easing.OutCubic }
            Column {
                id: list
                x: 10
                y: 8
                width: listPane.width - 20
                spacing: 2
                Repeater {
                    model: root.panel.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        required property int index
                        width: list.width
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            leftPadding: 12
                            topPadding: group.index === 0 ? 6 : 18
                            bottomPadding: 6
                            text: group.modelData.title
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Env.colors.muted
                        }
                        Repeater {
                            model: group.modelData.rows
                            delegate: SearchResultRow {
                                id: row
                                required property var modelData
                                readonly property int position: modelData.position
                                width: group.width
                                title: modelData.title
                                subtitle: modelData.subtitle || ""
                                badge: modelData.badge || ""
                                quote: modelData.quote
                                faceEmail: modelData.faceEmail || ""
                                faceName: modelData.faceName || ""
                                selected: position === root.panel.selected
                                // Each row brings itself into view when it becomes the selected one (by the keys,
                                // or made so), once the list has placed it.
                                onSelectedChanged: if (selected) Qt.callLater(listPane.reveal, row) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type
                                Component.onCompleted: if (selected) Qt.callLater(listPane.reveal, row) // qmllint disable type
                                Rectangle {
                                    z: -1
                                    anchors.fill: parent
                                    radius: 10
                                    visible: row.selected || root.panel.hovered === row.position
                                    color: row.selected ? (Env.colors.dark ? Qt.rgba(Env.colors.surface3.r, Env.colors.surface3.g, Env.colors.surface3.b, 0.7)
                                                                            : Env.colors.accentTint)
                                                        : Env.colors.cardHover
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onEntered: root.panel.hovered = row.position
                                    onExited: if (root.panel.hovered === row.position) root.panel.hovered = -1
                                    onClicked: root.panel.selected = row.position
                                    onDoubleClicked: root.panel.activate(row.position)
                                }
                            }
                        }
                        TertiaryButton {
                            visible: group.modelData.more > 0
                            x: 4
                            text: "Show " + group.modelData.more + " more"
                            symbol: "chevron.down"
                            onClicked: root.panel.unfold(group.modelData.id)
                        }
                    }
                }
                TertiaryButton {
                    visible: root.panel.weakerLabel.length > 0
                    x: 4
                    text: root.panel.weakerLabel
                    symbol: "chevron.down"
                    onClicked: root.panel.showWeakerMatches()
                }
                TertiaryButton {
                    visible: root.panel.weakerLabel.length === 0 && root.panel.showMoreOffered
                    x: 4
                    text: "Show more"
                    onClicked: root.panel.showMore()
                }
                Item {
                    visible: root.panel.compactOffer
                    width: parent.width
                    height: visible ? compactOffer.height + 12 : 0
                    SmartSearchOffer { id: compactOffer; y: 12; width: parent.width; panel: root.panel; compact: true }
                }
                Item { width: 1; height: 8 }
            }
        }
        Rectangle { x: 340; width: 1; height: parent.height; color: Env.colors.line }
    }
}
