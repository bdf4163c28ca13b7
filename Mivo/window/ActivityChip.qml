import QtQuick
import Mivo.Ui
import Mivo.Window

// The card of the current call or take: its mark, title and detail, and at most one action. A click on the
// card opens the meeting only when that is the card's action.
Item {
    id: root
    objectName: "activityChip"
    required property WindowModel model
    property real bottomPadding: 0
    readonly property ActivityCard card: model.activity
    readonly property bool present: card.present
    visible: present
    height: present ? box.height + bottomPadding : 0
    Behavior on height { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }

    Rectangle {
        id: box
        width: parent.width
        height: content.height + 20
        radius: 10
        color: Env.colors.surface
        border.color: Env.colors.ring
        border.width: 1
        TapHandler { onTapped: root.model.activityClicked() }

        // The mark, the title and detail, and the chevron side by side, centred on the text; a button goes on a
        // line of its own under the detail, at the trailing edge, so the title keeps the card's whole text width
        // (beside a button a 194-point card leaves the title under 90 points).
        Item {
            id: content
            objectName: "activityContent"
            x: 12
            y: 10
            width: parent.width - 24
            height: button.visible ? lines.height + 6 + button.height : Math.max(lines.height, chevron.visible ? 28 : 0)
            readonly property real textCentre: Math.max(lines.height, chevron.visible ? 28 : 0) / 2
            Item {
                width: 18
                height: 18
                y: content.textCentre - height / 2
                readonly property string phase: root.card.phase || ""
                PulsingDot { visible: parent.phase === "recording"; anchors.centerIn: parent; color: Env.colors.red; size: 7 }
                Spinner { visible: parent.phase === "preparing" || parent.phase === "saving"; anchors.centerIn: parent; size: 12 }
                SymbolImage {
                    visible: parent.phase === "detected" || parent.phase === "paused" || parent.phase === "saved"
                             || parent.phase === "attention"
                    anchors.centerIn: parent
                    pointSize: parent.phase === "paused" ? 11 : 15
                    name: parent.phase === "detected" ? "phone.fill" : parent.phase === "paused" ? "pause.fill"
                        : parent.phase === "saved" ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                    color: parent.phase === "detected" || parent.phase === "saved" ? Env.colors.green
                         : parent.phase === "paused" ? Env.colors.amber : Env.colors.red
                }
            }
            Column {
                id: lines
                x: 26
                y: content.textCentre - height / 2
                width: content.width - x - (chevron.visible ? chevron.width + 8 : 0)
                spacing: 2
                // A title set a few points wider than the column (this font runs wider than the one the
                // card was drawn for) is set up to a tenth smaller rather than cut; a longer one is cut.
                TextMetrics { id: natural; font: Theme.captionStrong; text: root.card.title || "" }
                Text {
                    objectName: "activityTitle"
                    readonly property real fit: natural.advanceWidth > parent.width && parent.width > 0
                                                ? Math.max(0.9, parent.width / natural.advanceWidth) : 1
                    width: parent.width
                    text: root.card.title || ""
                    textFormat: Text.PlainText
                    font.family: Theme.captionStrong.family
                    font.weight: Theme.captionStrong.weight
                    font.pointSize: Theme.captionStrong.pointSize * fit
                    font.hintingPreference: Font.PreferNoHinting
                    color: Env.colors.ink
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "activityDetail"
                    width: parent.width
                    text: root.card.detail || ""
                    textFormat: Text.PlainText
                    font: Theme.uiFont(11.5, 400)
                    color: root.card.phase === "attention" ? Env.colors.red : Env.colors.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Item {
                id: chevron
                visible: root.card.action === "openMeeting"
                anchors.right: parent.right
                y: content.textCentre - height / 2
                width: 18
                height: 28
                SymbolImage {
                    anchors.centerIn: parent
                    name: "chevron.right"
                    pointSize: 10
                    color: Env.colors.muted
                }
                QuickTip { anchors.fill: parent; text: "Open recording" }
            }
            TertiaryButton {
                id: button
                objectName: "activityButton"
                visible: !!root.card.actionTitle
                anchors.right: parent.right
                y: lines.height + 6
                text: root.card.actionTitle || ""
                tinted: !!root.card.tinted
                onClicked: root.model.activityAction()
            }
        }
    }
}
