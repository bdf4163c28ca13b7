import QtQuick
import Mivo.Window

// Home's header buttons (record while a call or take allows it, find a time, new meeting link): the widest of
// the three forms that fits `availableWidth` (key caps go first, then the titles), the symbols alone when none
// fits. Only the shown form takes the pointer.
Item {
    id: root
    required property WindowModel model
    property real availableWidth: 100000
    readonly property int form: full.implicitWidth <= availableWidth ? 0 : titled.implicitWidth <= availableWidth ? 1 : 2
    readonly property Item shown: form === 0 ? full : form === 1 ? titled : symbols
    implicitWidth: shown.implicitWidth
    implicitHeight: 32
    // Where the setup tour points at the actions.
    Item { anchors.fill: parent; objectName: "tour:homeActions" }

    HeaderActionRow { id: full; model: root.model; form: 0; enabled: root.form === 0; opacity: enabled ? 1 : 0 }
    HeaderActionRow { id: titled; model: root.model; form: 1; enabled: root.form === 1; opacity: enabled ? 1 : 0 }
    HeaderActionRow { id: symbols; model: root.model; form: 2; enabled: root.form === 2; opacity: enabled ? 1 : 0 }
}
