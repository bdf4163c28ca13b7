import QtQuick
import Mivo.Ui

// The hover tip a control attaches: lay it over the control (anchors.fill: parent). It takes no clicks; the
// shared tip centre shows the bubble after the hover delay. In preview mode no anchor is laid.
Item {
    id: root
    property string text
    property string shortcut
    Accessible.description: text

    // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
    Loader {
        anchors.fill: parent
        readonly property bool wanted: !Theme.previewMode
        active: wanted
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Ui/HoverTipAnchor.qml",
                                                        {text: Qt.binding(() => root.text), shortcut: Qt.binding(() => root.shortcut)})
    }
}
