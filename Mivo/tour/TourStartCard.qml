import QtQuick
import Mivo.Ui
import Mivo.Onboarding
import Mivo.Tour

// The tour's start card: the invitation, "Skip" and "Start tour" (Return).
FirstRunCard {
    id: root
    required property TourDriver driver
    contentWidth: 300
    objectName: "tourStartCard"
    Column {
        width: 300
        spacing: 0
        FirstRunTitle {
            width: parent.width
            title: "Take a quick tour."
            line: "About two minutes, on a sample meeting. Nothing is sent."
        }
        Item { width: 1; height: 14 }
        Row {
            anchors.right: parent.right
            spacing: 6
            TertiaryButton {
                anchors.verticalCenter: parent.verticalCenter
                text: "Skip"
                onClicked: root.driver.finish(true)
            }
            PrimaryButton {
                objectName: "tourStart"
                implicitWidth: startLabel.implicitWidth + 28
                onClicked: root.driver.goTo(0)
                ReturnKeyLabel { id: startLabel; title: "Start tour" }
            }
        }
    }
}
