import QtQuick
import Mivo.Ui

// A settings row: an optional leading view, the words (a LineText from `title`, `detail`, `warning`) and the
// control at the trailing edge, at least 12 points apart, padded 12 top and bottom. `leading` and `control` are
// the items to place; the words take the width that is left.
Item {
    id: root
    property string title
    property string detail
    property bool warning: false
    property Item leading: null
    property Item control: null
    readonly property real leadingWidth: leading ? leading.width + 12 : 0
    readonly property real controlWidth: control ? control.width : 0
    implicitHeight: Math.max(words.implicitHeight, leading ? leading.height : 0, control ? control.height : 0) + 24

    onLeadingChanged: if (leading) leading.parent = leadingSlot
    onControlChanged: if (control) control.parent = controlSlot
    Item {
        id: leadingSlot
        anchors.verticalCenter: parent.verticalCenter
        width: root.leading ? root.leading.width : 0
        height: root.leading ? root.leading.height : 0
    }
    LineText {
        id: words
        objectName: "lineText"
        anchors.verticalCenter: parent.verticalCenter
        x: root.leadingWidth
        width: Math.max(0, root.width - x - 12 - root.controlWidth)
        title: root.title
        detail: root.detail
        warning: root.warning
    }
    Item {
        id: controlSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.controlWidth
        height: root.control ? root.control.height : 0
    }
}
