import QtQuick
import Mivo.Ui
import Mivo.Window

// Home's recent recordings on their own: padded 32 in a 720 × 400 frame, top-aligned, on the page background.
Rectangle {
    id: root
    required property WindowModel model
    width: 720
    height: 400
    color: Env.colors.bg
    RecentRecordings {
        x: 32
        y: 32
        width: root.width - 64
        model: root.model
    }
}
