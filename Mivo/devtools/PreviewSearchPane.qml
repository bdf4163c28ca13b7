import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The search preview pane for one entry of a fixture search, 620 × 560 on the surface colour; with `pageOpen`
// the entry's page is shown large over it.
Rectangle {
    id: root
    required property SearchHost host
    property string entry
    property bool pageOpen: false
    width: 620
    height: 560
    color: Env.colors.surface
    SearchPanelModel { id: pm; host: root.host }
    SearchPreviewPane { anchors.fill: parent; panel: pm; host: root.host }
    Component.onCompleted: {
        if (root.entry.length > 0)
            pm.selectId(root.entry)
        pm.pageOpen = root.pageOpen
    }
}
