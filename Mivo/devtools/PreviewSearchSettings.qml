import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The search block of the settings page padded 24 points, 760 × 240 on the page colour.
Rectangle {
    id: root
    required property SearchHost host
    width: 760
    height: 240
    color: Env.colors.bg
    SearchSettingsGroup { x: 24; y: 24; width: root.width - 48; host: root.host }
}
