import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The guide's content: the arrow and the card, the arrow above the card or beside it (turned a quarter to point
// left or right), inset 10 points on every side.
Item {
    id: root
    required property GuideState guide
    signal close()
    readonly property bool up: guide.direction === "up"
    implicitWidth: 20 + (up ? card.width : card.width + 52)
    implicitHeight: 20 + (up ? 52 + 84 : 84)

    Item {
        id: arrowBox
        x: root.up ? 10 + 31 : root.guide.direction === "left" ? 10 : 10 + card.width
        y: root.up ? 10 : 10 + (84 - 22) / 2
        width: root.up ? 22 : 52
        height: root.up ? 52 : 22
        GuideArrow {
            objectName: "guideArrow"
            anchors.centerIn: parent
            done: root.guide.done
            rotation: root.up ? 0 : root.guide.direction === "left" ? -90 : 90
        }
    }
    PermissionGuideCard {
        id: card
        x: root.up || root.guide.direction === "right" ? 10 : 10 + 52
        y: root.up ? 10 + 52 : 10
        guide: root.guide
        onClose: root.close()
    }
}
