import QtQuick
import Mivo.Ui
import Mivo.Window
// The rows are plain maps and lists of the window model, and delegates reach the view by its id.
// qmllint disable unqualified property type

// The main window's content: the sidebar, a hairline, and the detail column with the page of the section (or
// of the open meeting) and the status toast at its foot. Shared by the window and the preview wrapper.
Item {
    id: root
    required property WindowModel model
    required property ToastState toast
    property real sidebarWidth: 214

    Rectangle { anchors.fill: parent; color: Env.colors.bg }

    Sidebar {
        id: sidebar
        model: root.model
        width: root.sidebarWidth
        height: root.height
    }
    Rectangle {
        id: rule
        x: sidebar.width
        width: 1
        height: root.height
        color: Env.colors.line
    }
    Item {
        id: detail
        x: rule.x + 1
        width: root.width - x
        height: root.height
        clip: true

        Loader {
            id: page
            anchors.fill: parent
            // A meeting's page comes with the workspace; until then an open meeting shows a plain page with its
            // title. Sections whose pages come later show a plain page with their title.
            sourceComponent: root.model.meetingOpen ? plainPage
                           : root.model.section === "home" ? homePage : plainPage
            onSourceComponentChanged: if (!Theme.previewMode) fadeIn.restart()
            NumberAnimation on opacity { id: fadeIn; running: false; from: 0; to: 1; duration: Theme.quickMs; easing: Theme.quickEasing }
        }
        Component {
            id: homePage
            HomeView { model: root.model; paneWidth: detail.width }
        }
        Component {
            id: plainPage
            Page {
                paneWidth: detail.width
                title: root.model.meetingOpen ? root.model.openMeetingTitle
                                              : root.model.section.charAt(0).toUpperCase() + root.model.section.slice(1)
            }
        }
        StatusToast {
            toast: root.toast
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
        }
    }
}
