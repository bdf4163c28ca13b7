import QtQuick
import Mivo.Ui

// A participant's avatar: the photo when one is known (`photo`, a picture address the people-photo cache
// gives), else the initials avatar; clipped to a circle, no ring.
Item {
    id: root
    property string email
    property string label
    property real size: 28
    property url photo
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Avatar {
        visible: picture.status !== 1
        seed: root.email
        label: root.label
        size: root.size
    }
    CirclePicture {
        id: picture
        anchors.fill: parent
        source: root.photo
    }
}
