import QtQuick

// The genie drawn by the graphics card: the page's picture over a 16 × 96 grid whose points the vertex step moves
// (genie.vert) and whose pixels the pixel step shades (genie.frag). The item covers the whole view; the page and
// the mouth are in view points with y up. `t` runs from 0 (at rest) to 1 (gone).
ShaderEffect {
    id: root
    property var source
    property size viewSize: Qt.size(width, height)
    property point pageOrigin
    property size pageSize
    property point mouth
    property real mouthWidth: 180
    property real t: 0
    blending: true
    mesh: GridMesh { resolution: "16x96" }
    vertexShader: "qrc:/qt/qml/Mivo/Island/shaders/genie.vert.qsb"
    fragmentShader: "qrc:/qt/qml/Mivo/Island/shaders/genie.frag.qsb"
}
