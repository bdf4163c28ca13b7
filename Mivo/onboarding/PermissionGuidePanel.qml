import QtQuick
import QtQuick.Window
import Mivo.Ui
import Mivo.Onboarding

// The guide's floating panel beside GNOME Settings: it never takes the focus, has no window shadow of its own,
// fades in over 0.22 s whenever it comes up, and out over 0.16 s when the guide is dismissed (then goes).
Window {
    id: root
    property PermissionGuide guide: null
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    transientParent: null
    color: "transparent"
    x: guide ? guide.frame.x : 0
    y: guide ? guide.frame.y : 0
    width: guide ? guide.frame.width : 420
    height: guide ? guide.frame.height : 156
    visible: guide !== null && (guide.shown || guide.fadingOut)
    title: "Mivo guide"
    opacity: 0

    onVisibleChanged: if (visible) fadeIn.restart()
    NumberAnimation { id: fadeIn; target: root; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutQuint }
    NumberAnimation {
        id: fadeOut
        target: root
        property: "opacity"
        to: 0
        duration: 160
        easing.type: Easing.InOutQuad
        onFinished: if (root.guide) root.guide.fadedOut()
    }
    Connections {
        target: root.guide
        function onShownChanged() {
            if (root.guide.fadingOut) {
                fadeIn.stop()
                fadeOut.restart()
            } else if (fadeOut.running) {
                // Shown again while fading out: it comes up afresh.
                fadeOut.stop()
                fadeIn.restart()
            }
        }
    }

    Loader {
        id: view
        anchors.fill: parent
        // Made from its file the first time the panel comes up (the window is made with every main window, and most
        // launches never show it), then kept for later showings.
        readonly property bool wanted: root.guide !== null && (root.guide.shown || root.guide.fadingOut)
        active: root.guide !== null
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Onboarding/PermissionGuideView.qml",
                                                        {guide: Qt.binding(() => root.guide ? root.guide.state : null)})
    }
    Connections {
        target: view.item as PermissionGuideView
        function onClose() { root.guide.dismiss() }
    }
}
