import QtQuick
import Mivo.Ui

// A green check in a pale green disc that springs in once when it appears (response 0.38 s, damping 0.6): the
// whole mark from 0.8, the check from 0.4 and transparent. `settled` (on in preview mode) draws it at rest at once.
Item {
    id: root
    property real size: 20
    property bool settled: Theme.previewMode
    property bool shown: false
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Component.onCompleted: shown = true

    Item {
        anchors.fill: parent
        scale: root.shown ? 1 : 0.8
        Behavior on scale {
            enabled: !root.settled
            NumberAnimation { duration: Theme.successMs; easing: Theme.successEasing }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Env.colors.greenTint
        }
        SymbolImage {
            anchors.centerIn: parent
            name: "checkmark"
            pointSize: root.size * 0.42
            color: Env.colors.green
            scale: root.shown ? 1 : 0.4
            opacity: root.shown ? 1 : 0
            Behavior on scale {
                enabled: !root.settled
                NumberAnimation { duration: Theme.successMs; easing: Theme.successEasing }
            }
            Behavior on opacity {
                enabled: !root.settled
                NumberAnimation { duration: Theme.successMs; easing: Theme.successEasing }
            }
        }
    }
}
