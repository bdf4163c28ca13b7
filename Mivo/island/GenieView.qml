import QtQuick
import Mivo.Island

// The genie's window content: the page sucked into the notch at progress `t`, on the shader where the scene is
// drawn by the graphics card, else drawn by the CPU. Page and mouth are in view points, y up. The page's picture
// is handed to "geniePicture" (the shader's source) and "genieCanvas" (the CPU frame) by the genie itself.
Item {
    id: root
    property rect pageRect
    property point mouth
    property real mouthWidth: 180
    property real t: 0
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    GeniePicture {
        id: page
        objectName: "geniePicture"
        width: root.pageRect.width
        height: root.pageRect.height
        visible: false
    }
    ShaderEffectSource { id: texture; sourceItem: page; hideSource: true; visible: false; smooth: true; mipmap: true }
    GenieEffect {
        anchors.fill: parent
        visible: !root.software
        source: texture
        pageOrigin: Qt.point(root.pageRect.x, root.pageRect.y)
        pageSize: Qt.size(root.pageRect.width, root.pageRect.height)
        mouth: root.mouth
        mouthWidth: root.mouthWidth
        t: root.t
    }
    GenieCanvas {
        objectName: "genieCanvas"
        anchors.fill: parent
        visible: root.software
        pageRect: root.pageRect
        mouth: root.mouth
        mouthWidth: root.mouthWidth
        t: root.software ? root.t : 0
    }
}
