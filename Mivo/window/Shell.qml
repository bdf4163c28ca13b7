import QtQuick
import Mivo.Ui
import Mivo.Core
import Mivo.Services
import Mivo.Window
import Mivo.Settings
import Mivo.SearchUi
import Mivo.Workspace
import Mivo.Recordings
import Mivo.Files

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

        // Two page slots: a page change brings the new page into the free slot while the old one leaves. A
        // meeting opening, closing or changing slides in from the trailing edge with the spring while fading
        // in; a section change cross-fades with the quick curve. Under reduced motion both ease in and out in
        // 0.12 s; pictures show the page at once.
        readonly property Component pageComponent: root.model.meetingOpen ? workspacePage
                                                 : root.model.section === AppSection.Home ? homePage
                                                 : root.model.section === AppSection.Calendar ? calendarPage
                                                 : root.model.section === AppSection.Analytics ? analyticsPage
                                                 : root.model.section === AppSection.Settings ? settingsPage
                                                 : root.model.section === AppSection.Recordings ? recordingsPage : plainPage
        property string shownKey: ""
        property int front: 0
        readonly property Loader incoming: front === 0 ? slotA : slotB
        readonly property Loader outgoing: front === 0 ? slotB : slotA
        function showPage() {
            const key = root.model.pageKey
            if (key === shownKey && incoming.sourceComponent === pageComponent)
                return
            const meetingChange = key.startsWith("meeting:") || shownKey.startsWith("meeting:")
            const first = shownKey.length === 0
            shownKey = key
            front = 1 - front
            enter.stop()
            leave.stop()
            incoming.sourceComponent = null
            incoming.sourceComponent = pageComponent
            incoming.z = 1
            outgoing.z = 0
            if (first || Theme.previewMode) {
                incoming.x = 0
                incoming.opacity = 1
                outgoing.sourceComponent = null
                return
            }
            enter.slides = meetingChange
            leave.target = outgoing
            enter.target = incoming
            enter.start()
            leave.start()
        }
        Component.onCompleted: showPage()
        Connections {
            target: root.model
            function onChanged() { detail.showPage() }
        }
        onPageComponentChanged: showPage()

        Loader { id: slotA; objectName: "pageSlotA"; width: parent.width; height: parent.height }
        Loader { id: slotB; objectName: "pageSlotB"; width: parent.width; height: parent.height }
        ParallelAnimation {
            id: enter
            property Item target: null
            property bool slides: false
            readonly property int ms: Theme.reduceMotion ? Theme.reducedMs : slides ? Theme.springMs : Theme.quickMs
            readonly property var curve: Theme.reduceMotion ? Theme.reducedEasing : slides ? Theme.springEasing : Theme.quickEasing
            NumberAnimation { target: enter.target; property: "opacity"; from: 0; to: 1; duration: enter.ms; easing: enter.curve }
            NumberAnimation {
                target: enter.target
                property: "x"
                from: enter.slides ? detail.width : 0
                to: 0
                duration: enter.ms
                easing: enter.curve
            }
        }
        SequentialAnimation {
            id: leave
            property Loader target: null
            NumberAnimation { target: leave.target; property: "opacity"; to: 0; duration: enter.ms; easing: enter.curve }
            ScriptAction { script: if (leave.target) leave.target.sourceComponent = null } /* Qt 6.4's qmllint types a script as a value */ // qmllint disable type
        }
        Component {
            id: homePage
            HomeView { model: root.model; paneWidth: detail.width } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
        }
        // The pages not shown at launch are read from their files when first shown (a page slot's Loader fills
        // the page, so it takes the slot's width); their inputs follow the model as a binding would, so a page
        // shown at quit lets go of the application model with the window. Once the window is up, their files are
        // read in the background, so a first showing does not wait for them either.
        readonly property var laterPages: ["qrc:/qt/qml/Mivo/Window/CalendarView.qml", "qrc:/qt/qml/Mivo/Window/AnalyticsView.qml",
                                           "qrc:/qt/qml/Mivo/Settings/SettingsView.qml", "qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml"]
        property var readPages: []
        Timer {
            interval: 1500
            running: !Theme.previewMode
            onTriggered: detail.readPages = detail.laterPages.map(url => Qt.createComponent(url, Component.Asynchronous))
        }
        Component {
            id: calendarPage
            Loader {
                Component.onCompleted: setSource("qrc:/qt/qml/Mivo/Window/CalendarView.qml", {model: root.model}) /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
        }
        Component {
            id: analyticsPage
            Loader {
                readonly property var analytics: root.model.appModel ? root.model.appModel.ownerAnalytics : null /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                Component.onCompleted: setSource("qrc:/qt/qml/Mivo/Window/AnalyticsView.qml", {analytics: analytics})
                onAnalyticsChanged: if (item) item["analytics"] = analytics /* a page made from its file is typed by its file only */ // qmllint disable
            }
        }
        Component {
            id: settingsPage
            Loader {
                readonly property var settingsPage: root.model.appModel ? root.model.appModel.settingsPage : null /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                Component.onCompleted: setSource("qrc:/qt/qml/Mivo/Settings/SettingsView.qml", {page: settingsPage})
                onSettingsPageChanged: if (item) item["page"] = settingsPage /* a page made from its file is typed by its file only */ // qmllint disable
            }
        }
        Component {
            id: recordingsPage
            RecordingsView { page: root.model.appModel ? root.model.appModel.recordingsPage : null; paneWidth: detail.width } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
        }
        Component {
            id: workspacePage
            Loader {
                id: workspaceSlot
                // The page of the meeting this slot opened with, kept while the slot leaves (a binding would
                // follow the next meeting, or none once it closes).
                property WorkspacePage page: null
                Component.onCompleted: page = root.model.appModel ? root.model.appModel.workspace.page : null /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                readonly property MeetingFiles files: root.model.appModel ? root.model.appModel.files : null /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                onPageChanged: if (page) setSource("qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml", {page: page, files: files})
                onFilesChanged: if (item) (item as WorkspaceView).files = files
            }
        }
        Component {
            id: plainPage
            Page {
                paneWidth: detail.width /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                title: root.model.meetingOpen ? root.model.openMeetingTitle : root.model.sectionTitle /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            }
        }
        // Above both page slots: the incoming page is raised over the outgoing one.
        StatusToast {
            objectName: "statusToast"
            z: 2
            toast: root.toast
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
        }
    }

    // The search panel over the whole window while search is open over Home or a meeting; it starts afresh
    // each time it opens. Closing plays the panel's leaving motion first; opening again meanwhile makes a new one.
    Loader {
        id: searchLayer
        objectName: "searchLayer"
        anchors.fill: parent
        z: 10
        readonly property bool wanted: root.model.appModel !== null && root.model.appModel.navigation.searchOpen
                                       && (root.model.meetingOpen || root.model.section === AppSection.Home)
        readonly property bool leaving: leaveTimer.running
        active: false
        Component.onCompleted: active = wanted
        onWantedChanged: {
            leaveTimer.stop()
            const overlay = item as SearchOverlay
            if (wanted) {
                active = false
                active = true
            } else if (overlay && !Theme.previewMode) {
                overlay.leaving = true
                overlay.shown = false
                leaveTimer.interval = overlay.ms
                leaveTimer.start()
            } else {
                active = false
            }
        }
        Timer { id: leaveTimer; onTriggered: searchLayer.active = false }
        sourceComponent: SearchOverlay {
            id: overlay
            host: root.model.appModel.searchHost /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
            shown: false
            Component.onCompleted: shown = true
        }
    }

    // The find-a-time sheet over the whole window while the scheduler is shown; clicks outside it stay with it.
    SchedulerView {
        id: scheduler
        appModel: root.model.appModel
    }
    Loader {
        id: findTime
        objectName: "findTimeSheet"
        anchors.fill: parent
        z: 20
        active: scheduler.showFindTime
        sourceComponent: Item {
            Rectangle { anchors.fill: parent; color: "black"; opacity: 0.28 }
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
            FindTimeSheet {
                view: scheduler /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
                anchors.centerIn: parent
                height: Math.min(implicitHeight, parent.height - 40)
                clip: true
            }
        }
    }
}
