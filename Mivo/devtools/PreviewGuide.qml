import QtQuick
import Mivo.Onboarding

// The permission guide's panel at its frame's size, on grey with 20 points around it.
Rectangle {
    id: root
    required property GuideState guide
    property real frameWidth: 420
    property real frameHeight: 156
    implicitWidth: frameWidth + 40
    implicitHeight: frameHeight + 40
    color: Qt.rgba(0.5, 0.5, 0.5, 1)
    PermissionGuideView {
        anchors.centerIn: parent
        width: root.frameWidth
        height: root.frameHeight
        guide: root.guide
    }
}
