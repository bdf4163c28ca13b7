pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Owner

// "Links to share": one link to the product's site per channel, two channels a line, each with its Copy button;
// visits through them are counted for their channel.
Column {
    id: root
    required property AnalyticsPage page
    readonly property var links: page.shareLinks
    spacing: 12

    Overline {
        text: "Links to share"
        icon: "link"
        hue: Theme.Slate
    }
    SoftCard {
        width: root.width
        radius: 14
        padding: 20
        Column {
            width: parent.width
            spacing: 4
            Item {
                width: parent.width
                height: intro.implicitHeight + 8
                Text {
                    id: intro
                    width: parent.width
                    text: "Use these in posts and bios. Visits from them are credited to the right place, even from phone apps that hide where a tap came from."
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
            Repeater {
                model: Math.ceil(root.links.length / 2)
                delegate: Row {
                    id: pair
                    required property int index
                    width: parent.width
                    spacing: 24
                    Repeater {
                        model: root.links.slice(pair.index * 2, pair.index * 2 + 2)
                        delegate: Item {
                            id: channel
                            required property var modelData
                            objectName: "shareLink-" + modelData.tag
                            width: (pair.width - pair.spacing) / 2
                            height: Math.max(names.implicitHeight, copy.implicitHeight) + 12
                            Column {
                                id: names
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, parent.width - copy.width - 8)
                                spacing: 1
                                Text {
                                    width: parent.width
                                    text: channel.modelData.platform
                                    textFormat: Text.PlainText
                                    font: Theme.callout
                                    color: Env.colors.ink
                                    elide: Text.ElideRight
                                }
                                TextEdit {
                                    width: parent.width
                                    text: channel.modelData.shown
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    font: Theme.mono
                                    color: Env.colors.muted
                                    selectionColor: Env.colors.accentTint
                                    selectedTextColor: Env.colors.ink
                                }
                            }
                            SecondaryButton {
                                id: copy
                                objectName: "copyLink"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(implicitWidth, 64 + 28)
                                readonly property bool copied: root.page.copiedLink === channel.modelData.tag
                                text: copied ? "Copied" : "Copy"
                                symbol: copied ? "checkmark" : "doc.on.doc"
                                onClicked: root.page.copyLink(channel.modelData.tag)
                            }
                            // Beside the button, not in it: a button's children go into its label row.
                            QuickTip { anchors.fill: copy; text: channel.modelData.tooltip }
                        }
                    }
                }
            }
        }
    }
}
