import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The Summary tab of one page on its own: padded 30 inside an 860 × 360 frame, on the window background.
Rectangle {
    id: root
    required property WorkspacePage page
    color: Env.colors.bg
    implicitWidth: 860
    implicitHeight: 360
    SummaryTab {
        x: 30
        y: 30
        width: root.implicitWidth - 60
        height: root.implicitHeight - 60
        page: root.page
    }
}
