import QtQuick
import Mivo.Ui
import Mivo.Core
import Mivo.Window
import Mivo.Onboarding

// The first run's pictures: a page, the sign-in help, the access scene, a guide state, the update toast, or a
// first-run card over the dimmed Home page (`part` picks one).
Item {
    id: root
    property AppModel appModel: null
    property WindowModel windowModel: null
    property ToastState toast: null
    property string part: "page"
    property string card: "appearance"
    property string guideKind: "accessibility"
    property string guideDirection: "up"
    property bool guideCompact: false
    property bool guideDone: false
    property real frameWidth: 420
    property real frameHeight: 156
    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    GuideState {
        id: guideState
        Component.onCompleted: {
            if (root.guideDone)
                done = true
            kind = root.guideKind
            direction = root.guideDirection
            compact = root.guideCompact
        }
    }

    // The part's view, read from its file.
    Loader {
        id: loader
        anchors.fill: parent
        readonly property string file: root.part === "page" ? "qrc:/qt/qml/Mivo/Onboarding/OnboardingView.qml"
                                     : root.part === "help" ? "qrc:/qt/qml/Mivo/Onboarding/SignInHelp.qml"
                                     : root.part === "access" ? "qrc:/qt/qml/Mivo/Devtools/PreviewAccessScene.qml"
                                     : root.part === "guide" ? "qrc:/qt/qml/Mivo/Devtools/PreviewGuide.qml"
                                     : root.part === "toast" ? "qrc:/qt/qml/Mivo/Devtools/PreviewUpdateToast.qml"
                                     : "qrc:/qt/qml/Mivo/Devtools/PreviewFirstRunCard.qml"
        function show() {
            if (String(source) === loader.file)
                return
            const run = Qt.binding(() => root.appModel.firstRun)
            switch (root.part) {
            case "help":
                setSource(loader.file)
                break
            case "guide":
                setSource(loader.file, {frameWidth: Qt.binding(() => root.frameWidth), frameHeight: Qt.binding(() => root.frameHeight),
                                        guide: guideState})
                break
            case "toast":
                setSource(loader.file, {toast: Qt.binding(() => root.toast)})
                break
            case "page":
            case "access":
                setSource(loader.file, {run: run})
                break
            default:
                setSource(loader.file, {windowModel: Qt.binding(() => root.windowModel), toast: Qt.binding(() => root.toast), run: run})
            }
        }
        onFileChanged: show()
        Component.onCompleted: show()
    }
}
