import QtQuick

// A 2-point dashed line (8 on, 6 off) inside the edge of a rounded rectangle.
Canvas {
    id: root
    property real radius: 0
    property color color: "black"
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = root.color
        ctx.lineWidth = 2
        ctx.setLineDash([4, 3])
        const r = root.radius, w = width - 2, h = height - 2
        ctx.beginPath()
        ctx.roundedRect(1, 1, w, h, r, r)
        ctx.stroke()
    }
}
