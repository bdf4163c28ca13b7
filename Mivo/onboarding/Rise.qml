import QtQuick
import Mivo.Ui

// The appear treatment of the first run's scenes: hidden, an element is transparent, `by` points lower and
// scaled by `from`; shown, it is drawn as laid out. The change springs in; previews show it at once.
Item {
    id: root
    property bool shown: true
    property real by: 8
    property real from: 1
    property int delayMs: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.shown ? 1 : 0
        y: root.shown ? 0 : root.by
        scale: root.shown ? 1 : root.from
        Behavior on opacity { enabled: !Theme.previewMode; SequentialAnimation { PauseAnimation { duration: root.delayMs } NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } } }
        Behavior on y { enabled: !Theme.previewMode; SequentialAnimation { PauseAnimation { duration: root.delayMs } NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } } }
        Behavior on scale { enabled: !Theme.previewMode; SequentialAnimation { PauseAnimation { duration: root.delayMs } NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } } }
    }
}
