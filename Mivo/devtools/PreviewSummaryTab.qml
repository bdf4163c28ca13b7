import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The Summary tab of one page on its own: 860 × 360 points, padded 30 on the window background.
Rectangle {
    id: root
    required property WorkspacePage page
    color: Env.colors.bg
    implicitWidth: 920
    implicitHeight: 420
    SummaryTab {
        x: 30
        y: 30
        width: 860
        height: 360
        page: root.page
    }
}
