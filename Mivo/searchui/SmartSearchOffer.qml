import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The smart-search card: what smart search does and its download size, with "Try smart search" and "Not now";
// while the model downloads, its progress; while downloads wait, why. The short variant sits under a list of hits.
Rectangle {
    id: root
    required property SearchPanelModel panel
    property bool compact: false
    readonly property var offer: panel.offer
    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Env.colors.surface
    border.width: 1
    border.color: Env.colors.ring

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 10
        Row {
            width: parent.width
            spacing: 10
            IconBadge { symbol: "sparkle.magnifyingglass"; hue: Theme.Orange; size: 28 }
            Column {
                width: parent.width - 38
                spacing: 2
                Text {
                    width: parent.width
                    text: root.compact ? root.offer.compactTitle : root.offer.title
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Env.colors.ink
                }
                Text {
                    width: parent.width
                    text: root.offer.detail
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
        }
        TermsNotice {
            objectName: "offerLicence"
            x: 38
            width: parent.width - 38
            visible: root.offer.control === "buttons"
            text: root.offer.licence
            address: root.offer.licenceAddress
        }
        Row {
            x: 38
            spacing: 8
            visible: root.offer.control === "buttons"
            PrimaryButton { text: "Try smart search"; onClicked: root.panel.acceptOffer() }
            TertiaryButton { text: "Not now"; onClicked: root.panel.dismissOffer() }
        }
        Item {
            x: 38
            width: 160
            height: 5
            visible: root.offer.control === "progress"
            Rectangle { anchors.fill: parent; radius: 2.5; color: Env.colors.surface3 }
            Rectangle {
                height: 5
                radius: 2.5
                color: Env.colors.accent
                width: root.offer.hasFraction ? Math.max(root.offer.fraction * 160, 6) : 6
            }
        }
    }
}
