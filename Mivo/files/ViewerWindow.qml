import QtQuick
import QtQuick.Window
import Mivo.Files

// The viewer's own window: an ordinary, resizable window holding the stage (dark whatever the appearance).
Window {
    id: root
    property ViewerState viewer: null
    property string appearance: "dark"
    title: root.viewer && root.viewer.name.length > 0 ? root.viewer.name : "Viewer"
    color: "black"
    minimumWidth: 480
    minimumHeight: 320
    MediaViewer {
        anchors.fill: parent
        viewer: root.viewer
    }
}
