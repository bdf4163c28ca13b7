import QtQuick
import Mivo.Ui

// The signed-in account's avatar: its picture from `pictureURL` (https only, through the capped loader), the
// initials avatar while loading or when no picture can be had; a 1-point line ring inside the edge.
Item {
    id: root
    property string email
    property string displayName
    property string pictureURL
    property real size: 28
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Avatar {
        visible: picture.status !== 1
        seed: root.email
        label: root.displayName
        size: root.size
    }
    CirclePicture {
        id: picture
        anchors.fill: parent
        source: root.pictureURL.length > 0 ? Theme.remotePicture(root.pictureURL) : ""
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Env.colors.line
    }
}
