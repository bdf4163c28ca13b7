import QtQuick
import Mivo.Ui
import Mivo.Core
import Mivo.Services
import Mivo.Window
import Mivo.Settings
import Mivo.SearchUi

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
        // 0.12 s. While the setup tour runs every change is a plain fade in over 0.14 s (ease-out) and the old page
        // goes at once, so the tour's hole never frames two pages. Pictures show the page at once.
        readonly property string pageFile: root.model.meetingOpen ? "qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml"
                                         : root.model.section === AppSection.Home ? "qrc:/qt/qml/Mivo/Window/HomeView.qml"
                                         : root.model.section === AppSection.Calendar ? "qrc:/qt/qml/Mivo/Window/CalendarView.qml"
                                         : root.model.section === AppSection.Analytics ? "qrc:/qt/qml/Mivo/Window/AnalyticsView.qml"
                                         : root.model.section === AppSection.Settings ? "qrc:/qt/qml/Mivo/Settings/SettingsView.qml"
                                         : root.model.section === AppSection.Recordings ? "qrc:/qt/qml/Mivo/Recordings/RecordingsView.qml"
                                         : "qrc:/qt/qml/Mivo/Ui/Page.qml"
        readonly property bool touring: root.model.appModel !== null && root.model.appModel.isTouring
        property string shownKey: ""
        property string shownFile: ""
        property int front: 0
        readonly property Loader incoming: front === 0 ? slotA : slotB
        readonly property Loader outgoing: front === 0 ? slotB : slotA
        function showPage() {
            const key = root.model.pageKey
            if (key === shownKey && shownFile === pageFile)
                return
            const meetingChange = key.startsWith("meeting:") || shownKey.startsWith("meeting:")
            const first = shownKey.length === 0
            shownKey = key
            shownFile = pageFile
            front = 1 - front
            enter.stop()
            leave.stop()
            makePage(incoming)
            incoming.z = 1
            outgoing.z = 0
            if (first || Theme.previewMode) {
                incoming.x = 0
                incoming.opacity = 1
                outgoing.source = ""
                return
            }
            enter.slides = meetingChange && !touring
            enter.target = incoming
            if (touring) {
                outgoing.opacity = 0
                outgoing.source = ""
                enter.start()
                return
            }
            leave.target = outgoing
            enter.start()
            leave.start()
        }
        Component.onCompleted: showPage()
        Connections {
            target: root.model
            function onChanged() { detail.showPage() }
        }
        onPageFileChanged: showPage()

        Loader { id: slotA; objectName: "pageSlotA"; width: parent.width; height: parent.height }
        Loader { id: slotB; objectName: "pageSlotB"; width: parent.width; height: parent.height }
        ParallelAnimation {
            id: enter
            property Item target: null
            property bool slides: false
            readonly property int ms: detail.touring ? 140 : Theme.reduceMotion ? Theme.reducedMs : slides ? Theme.springMs : Theme.quickMs
            readonly property var curve: detail.touring ? Theme.fadeEasing : Theme.reduceMotion ? Theme.reducedEasing
                                         : slides ? Theme.springEasing : Theme.quickEasing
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
            ScriptAction { script: leave.empty() }
            function empty() {
                if (leave.target)
                    leave.target.source = ""
            }
        }
        // Every page is read from its file when shown (a page slot's Loader fills the page, so it takes the slot's
        // width). Once the window is up, the files of the pages not shown at launch are read in the background, so
        // a first showing does not wait for them either.
        readonly property var laterPages: ["qrc:/qt/qml/Mivo/Window/CalendarView.qml", "qrc:/qt/qml/Mivo/Window/AnalyticsView.qml",
                                           "qrc:/qt/qml/Mivo/Settings/SettingsView.qml", "qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml"]
        property var readPages: []
        Timer {
            interval: 1500
            running: !Theme.previewMode
            onTriggered: detail.readPages = detail.laterPages.map(url => Qt.createComponent(url, Component.Asynchronous))
        }
        // The page of `pageFile`, new in `slot`. Its inputs follow the model as bindings would, so a page shown at
        // quit lets go of the application model with the window. The meeting page keeps the page of the meeting it
        // opened with while its slot leaves (a binding would follow the next meeting, or none once it closes); with
        // no meeting page the slot stays empty.
        function makePage(slot: Loader) {
            const file = detail.pageFile
            const app = root.model.appModel
            switch (file) {
            case "qrc:/qt/qml/Mivo/Workspace/WorkspaceView.qml":
                if (app && app.workspace.page)
                    slot.setSource(file, {page: app.workspace.page,
                                          files: Qt.binding(() => root.model.appModel ? root.model.appModel.files : null)})
                else
                    slot.source = ""
                break
            case "qrc:/qt/qml/Mivo/Window/HomeView.qml":
                slot.setSource(file, {model: Qt.binding(() => root.model), paneWidth: Qt.binding(() => detail.width)})
                break
            case "qrc:/qt/qml/Mivo/Window/CalendarView.qml":
                slot.setSource(file, {model: root.model})
                break
            case "qrc:/qt/qml/Mivo/Window/AnalyticsView.qml":
                slot.setSource(file, {analytics: Qt.binding(() => root.model.appModel ? root.model.appModel.ownerAnalytics : null)})
                break
            case "qrc:/qt/qml/Mivo/Settings/SettingsView.qml":
                slot.setSource(file, {page: Qt.binding(() => root.model.appModel ? root.model.appModel.settingsPage : null)})
                break
            case "qrc:/qt/qml/Mivo/Recordings/RecordingsView.qml":
                slot.setSource(file, {page: Qt.binding(() => root.model.appModel ? root.model.appModel.recordingsPage : null),
                                      paneWidth: Qt.binding(() => detail.width)})
                break
            default:
                slot.setSource(file, {paneWidth: Qt.binding(() => detail.width),
                                      title: Qt.binding(() => root.model.meetingOpen ? root.model.openMeetingTitle : root.model.sectionTitle)})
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

    // The search panel over the whole window while search is open over Home or a meeting (or over the page that
    // gives way to Home once the panel is drawn); it starts afresh each time it opens. Closing plays the panel's
    // leaving motion first; opening again meanwhile makes a new one. While the window is idle the next panel is
    // made ahead, off screen and in steps between frames, so that opening only shows it (making it at the key
    // was most of the wait for the panel); a key that comes first makes it at once, or finishes the one underway.
    Loader {
        id: searchLayer
        objectName: "searchLayer"
        anchors.fill: parent
        z: 10
        readonly property bool wanted: root.model.appModel !== null && root.model.appModel.navigation.searchOpen
                                       && (root.model.appModel.navigation.searchOverPage || root.model.meetingOpen
                                           || root.model.section === AppSection.Home)
        readonly property bool leaving: leaveTimer.running
        active: false
        function make(ahead: bool) {
            active = false
            asynchronous = ahead
            setSource("qrc:/qt/qml/Mivo/SearchUi/SearchOverlay.qml",
                      {host: Qt.binding(() => root.model.appModel.searchHost), shown: false, standby: ahead})
            active = true
        }
        function reveal() {
            const overlay = item as SearchOverlay
            overlay.standby = false
            overlay.shown = true
        }
        function prepareSoon(ms: int) {
            if (Theme.previewMode || root.model.appModel === null)
                return
            prepareTimer.interval = ms
            prepareTimer.restart()
        }
        Component.onCompleted: {
            if (wanted)
                make(false)
            else
                prepareSoon(4000)
        }
        onLoaded: if (wanted) reveal()
        onWantedChanged: {
            leaveTimer.stop()
            prepareTimer.stop()
            const overlay = item as SearchOverlay
            if (wanted) {
                if (overlay && overlay.standby)
                    reveal()
                // Begun in steps: finished now (`loaded` shows it). A loader switched out of steps while its file is
                // still being read reads it again without the panel's properties, so then it is made afresh at once.
                else if (active && status === Loader.Loading && asynchronous && progress === 1)
                    asynchronous = false
                else
                    make(false)
            } else if (overlay && !overlay.standby && !Theme.previewMode) {
                overlay.leaving = true
                overlay.shown = false
                leaveTimer.interval = overlay.ms
                leaveTimer.start()
            } else if (!overlay || !overlay.standby) {
                active = false
                prepareSoon(1500)
            }
        }
        Timer {
            id: leaveTimer
            onTriggered: {
                searchLayer.active = false
                searchLayer.prepareSoon(1500)
            }
        }
        Timer {
            id: prepareTimer
            onTriggered: if (!searchLayer.wanted && !searchLayer.active) searchLayer.make(true)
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
        // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
        readonly property bool wanted: scheduler.showFindTime
        active: wanted
        onWantedChanged: {
            if (wanted && !item) {
                focusBefore = root.Window.activeFocusItem
                setSource("qrc:/qt/qml/Mivo/Window/FindTimeLayer.qml", {view: scheduler})
            } else if (!wanted && focusBefore) {
                // The keyboard goes back to where it was before the sheet came up.
                focusBefore.forceActiveFocus()
                focusBefore = null
            }
        }
        property Item focusBefore: null
    }
}
