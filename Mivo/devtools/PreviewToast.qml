import QtQuick
import Mivo.Ui
import Mivo.Window

// The status toast framed 640 × 110 on the page background.
Rectangle {
    id: root
    required property ToastState toast
    width: 640
    height: 110
    color: Env.colors.bg
    StatusToast { toast: root.toast; anchors.centerIn: parent }
}
