import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The first run's access scene, 536 points wide, on the page background (720 × 460).
Rectangle {
    id: root
    required property FirstRun run
    implicitWidth: 720
    implicitHeight: 460
    color: Env.colors.bg
    AccessScene {
        anchors.centerIn: parent
        width: 536
        rows: root.run.displayRows
        allowed: root.run.displayAllowed
    }
}
