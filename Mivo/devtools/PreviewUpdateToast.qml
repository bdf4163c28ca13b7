import QtQuick
import Mivo.Ui
import Mivo.Window

// The update toast's picture: the status toast framed 560 × 90 on the page background.
Rectangle {
    id: root
    required property ToastState toast
    implicitWidth: 560
    implicitHeight: 90
    color: Env.colors.bg
    StatusToast { anchors.centerIn: parent; toast: root.toast }
}
