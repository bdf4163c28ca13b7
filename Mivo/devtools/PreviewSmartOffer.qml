import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The compact smart-search offer (320 wide) over the full one (460 wide), padded 30 on the page colour.
Rectangle {
    id: root
    required property SearchHost host
    width: 460 + 60
    height: column.height + 60
    color: Env.colors.bg
    SearchPanelModel { id: pm; host: root.host }
    Column {
        id: column
        x: 30
        y: 30
        spacing: 20
        SmartSearchOffer { width: 320; panel: pm; compact: true; anchors.horizontalCenter: parent.horizontalCenter }
        SmartSearchOffer { width: 460; panel: pm; compact: false }
    }
}
