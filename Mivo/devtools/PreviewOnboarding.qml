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

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.part === "page" ? page : root.part === "help" ? help : root.part === "access" ? access
                       : root.part === "guide" ? guide : root.part === "toast" ? toastFrame : firstRunCard
    }
    Component {
        id: page
        OnboardingView { run: root.appModel.firstRun } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    }
    Component {
        id: help
        SignInHelp {}
    }
    Component {
        id: access
        Rectangle {
            implicitWidth: 720
            implicitHeight: 460
            color: Env.colors.bg
            AccessScene {
                anchors.centerIn: parent
                width: 536
                rows: root.appModel.firstRun.displayRows /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                allowed: root.appModel.firstRun.displayAllowed /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
        }
    }
    Component {
        id: guide
        Rectangle {
            implicitWidth: root.frameWidth + 40 /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            implicitHeight: root.frameHeight + 40 /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            color: Qt.rgba(0.5, 0.5, 0.5, 1)
            PermissionGuideView {
                anchors.centerIn: parent
                width: root.frameWidth /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                height: root.frameHeight /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                guide: guideState /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
        }
    }
    Component {
        id: toastFrame
        Rectangle {
            implicitWidth: 560
            implicitHeight: 90
            color: Env.colors.bg
            StatusToast { anchors.centerIn: parent; toast: root.toast } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
        }
    }
    Component {
        id: firstRunCard
        Item {
            Shell {
                anchors.fill: parent
                model: root.windowModel /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                toast: root.toast /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
            FirstRunLayer {
                anchors.fill: parent
                run: root.appModel.firstRun /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
        }
    }
}
