import QtQuick
import QtQuick.Window
import Mivo.Ui
import Mivo.Core
import Mivo.Window
import Mivo.Onboarding

// The application's main window: the shell over the application model, with the window's menus, the
// back-swipe and the appearance of the user's choice. `commands` (the menus) and `appModel` are set by the
// application delegate as the window is made.
Window {
    id: root
    required property AppMenu commands
    required property AppModel appModel
    // Read by every view of the window (Env): the user's appearance.
    // The first run draws light up to its tour, and in the chosen look from the appearance card on.
    readonly property FirstRun firstRun: root.appModel ? root.appModel.firstRun : null
    property string appearance: firstRun && firstRun.forcesLight ? "light" : windowModel.dark ? "dark" : "light"
    title: windowModel.productName
    width: 1060
    height: 720
    minimumWidth: 820
    minimumHeight: 560
    visible: true
    color: Env.colors.bg

    WindowModel { id: windowModel; appModel: root.appModel }
    // At quit the model goes before the window, and `appModel` turns null.
    ToastState { id: toastState; statusLine: root.appModel ? root.appModel.statusLine : null }
    BackSwipe {
        window: root
        enabled: root.appModel ? root.appModel.navigation.canGoBack : false
        onBack: windowModel.navigateBack()
    }

    AppMenuBar {
        id: menuBar
        commands: root.commands
        // The bar and its menus take the window's appearance rather than the style's light default.
        palette.window: Env.colors.sidebar
        palette.windowText: Env.colors.ink
        palette.base: Env.colors.surface
        palette.alternateBase: Env.colors.surface2
        palette.text: Env.colors.ink
        palette.button: Env.colors.surface
        palette.buttonText: Env.colors.ink
        palette.brightText: Env.colors.ink
        palette.highlight: Env.colors.accent
        palette.highlightedText: Env.colors.inkOnAccent
        palette.light: Env.colors.surface2
        palette.midlight: Env.colors.surface2
        palette.mid: Env.colors.line
        palette.dark: Env.colors.lineStrong
        palette.shadow: Env.colors.floatShadow
        palette.placeholderText: Env.colors.muted2
        palette.toolTipBase: Env.colors.surface
        palette.toolTipText: Env.colors.ink
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }
    Shell {
        id: shell
        visible: !(root.firstRun && root.firstRun.showsPages)
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: windowModel
        toast: toastState
    }
    // The first run's pages instead of the application while it is on a page step; its cards over it after.
    Loader {
        objectName: "onboardingPages"
        anchors.fill: shell
        // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
        readonly property bool wanted: root.firstRun !== null && root.firstRun.showsPages
        active: wanted
        focus: active
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Onboarding/OnboardingView.qml", {run: Qt.binding(() => root.firstRun), focus: true})
    }
    FirstRunLayer {
        objectName: "firstRunLayer"
        anchors.fill: shell
        z: 30
        run: root.firstRun
    }
    // The setup tour's layer (a window of its own) over this window while the first run stands on the tour.
    Component.onCompleted: if (root.appModel) root.appModel.setTourLayerWindow(root)
    Component.onDestruction: if (root.appModel) root.appModel.setTourLayerWindow(null)
    // The permission guide's panel beside GNOME Settings (a window of its own).
    PermissionGuidePanel {
        guide: root.appModel ? root.appModel.permissionGuide : null
    }
}
