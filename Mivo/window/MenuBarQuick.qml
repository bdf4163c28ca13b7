pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Window

// The quick panel under the tray item: a search field, the home list (the next meeting, the rest of today,
// recent recordings, quick actions) in a middle part that scrolls when the screen is short, and the footer.
// Every control acts through `controller.run`, which closes the panel first.
Rectangle {
    id: root
    required property WindowModel model
    // The menu-bar controller (run, close, reportHeight); null in pictures.
    property MenuBarController controller: null
    property string query: ""
    readonly property bool searching: model ? model.panelSearching(query) : false
    // The highlighted hit: back to the first at every change of the text, moved by the arrows and the pointer.
    property int selected: 0
    // Square corners for a window nothing composites: its transparent pixels would show black.
    property bool square: false
    width: 360
    implicitHeight: search.height + middle.contentHeight - middle.ringRoom + footer.height + 2
    radius: square ? 0 : 14
    color: Env.colors.bg
    // The ring is translucent; on a window nothing composites it is laid on the panel's colour first.
    border.color: square ? Qt.tint(color, Env.colors.ring) : Env.colors.ring
    border.width: 1
    onImplicitHeightChanged: if (controller) controller.reportHeight(implicitHeight)

    function act(action, argument) {
        if (controller)
            controller.run(action, argument || "")
        else
            model.run(action)
    }

    Keys.onEscapePressed: if (controller) controller.close()
    // On the next turn after the panel appears the field takes the keyboard, so typing goes straight in.
    Component.onCompleted: Qt.callLater(field.takeFocus) /* Qt 6.4 describes Qt.callLater as a property */ // qmllint disable type

    // Opens the hit at `index` while the field holds text: a hit that can no longer be opened keeps the panel
    // open and says why on its row; otherwise the panel closes, then the hit opens.
    function openHit(index) {
        if (!searching || index < 0 || index >= model.panelHits.count)
            return
        const id = model.panelHits.idAt(index)
        if (model.panelHitOpenable(id))
            act("openSearchHit", id)
    }
    // The arrows move the highlight within the hits and are taken in every case (the caret never moves).
    function moveSelection(step) {
        const count = model.panelHits.count
        if (count > 0)
            selected = Math.min(count - 1, Math.max(0, selected + step))
    }

    Item {
        id: search
        width: parent.width
        height: 56
        TolvaTextField {
            id: field
            x: 10
            y: 10
            width: parent.width - 20
            placeholder: "Search your meetings"
            icon: "magnifyingglass"
            focus: true
            onTextChanged: {
                root.selected = 0
                root.query = text
                root.model.panelSearch(text)
            }
            Keys.onEscapePressed: if (root.controller) root.controller.close()
            Keys.onUpPressed: event => { root.moveSelection(-1); event.accepted = true }
            Keys.onDownPressed: event => { root.moveSelection(1); event.accepted = true }
            Keys.onReturnPressed: event => { root.openHit(root.selected); event.accepted = true }
            Keys.onEnterPressed: event => { root.openHit(root.selected); event.accepted = true }
        }
        Item {
            visible: root.searching
            x: field.x + field.width - 30
            y: field.y + (field.height - height) / 2
            width: 24
            height: 24
            id: clear
            activeFocusOnTab: true
            KeyboardFocus.onActivated: { field.text = ""; field.takeFocus() }
            Accessible.role: Accessible.Button
            Accessible.name: "Clear"
            SymbolImage { anchors.centerIn: parent; name: "xmark.circle.fill"; pointSize: 13; color: Env.colors.muted2 }
            QuickTip { anchors.fill: parent; text: "Clear" }
            FocusRing { shown: clear.KeyboardFocus.shown; controlRadius: 12 }
            TapHandler { onTapped: field.text = "" }
        }
    }
    Flickable {
        id: middle
        // The list starts `ringRoom` above its first row, under the search field's lower padding, so the focus
        // ring of a first row at the top is not cut by the clip.
        readonly property int ringRoom: 4
        y: search.height - ringRoom
        width: parent.width
        height: Math.max(0, root.height - search.height - footer.height - 2 + ringRoom)
        contentHeight: (root.searching ? results.implicitHeight : home.implicitHeight) + ringRoom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: middle.contentHeight > middle.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        // While the field holds text: the results (until the search engine hands hits, the line saying why
        // there are none) and the way on to the main window's search.
        Column {
            id: results
            visible: root.searching
            x: 8
            y: 8 + middle.ringRoom
            width: parent.width - 16
            spacing: 2
            bottomPadding: 16
            Repeater {
                model: root.model.panelHits
                delegate: PanelHitRow {
                    id: hit
                    required property int index
                    required title
                    required subtitle
                    required badge
                    required problem
                    width: results.width
                    selected: hit.index === root.selected
                    onHoveredChanged: if (hovered) root.selected = hit.index
                    onClicked: root.openHit(hit.index)
                }
            }
            Text {
                visible: root.model.panelHits.count === 0
                x: 8
                width: parent.width - 16
                topPadding: 8
                bottomPadding: 8
                text: root.model.panelEmptyLine(root.query)
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
            }
            PanelRow {
                width: results.width
                symbol: "arrow.up.forward.square"
                hue: Theme.Slate
                title: "See all results in Mivo"
                onClicked: root.act("seeAllResults", root.query)
            }
            // What the keys do here; the hints only inform.
            Row {
                leftPadding: 8
                rightPadding: 8
                topPadding: 6
                spacing: 12
                Repeater {
                    model: [["\u2191\u2193", "Move"], ["\u21B5", "Open"], ["esc", "Close"]]
                    delegate: Row {
                        id: hint
                        required property var modelData
                        spacing: 4
                        KeyCap { anchors.verticalCenter: parent.verticalCenter; shortcut: hint.modelData[0] }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: hint.modelData[1]
                            textFormat: Text.PlainText
                            font: Theme.uiFont(11, 400)
                            color: Env.colors.muted
                        }
                    }
                }
            }
        }
        Column {
            id: home
            visible: !root.searching
            x: 10
            y: middle.ringRoom
            width: parent.width - 20
            spacing: 10
            bottomPadding: 6

            Repeater {
                model: root.model.panelWarnings
                delegate: PanelRow {
                    id: warning
                    required symbol
                    required hue
                    required title
                    required detail
                    required tinted
                    required property string action
                    width: home.width
                    KeyboardFocus.list: home
                    clickable: warning.action.length > 0
                    onClicked: root.act(warning.action)
                }
            }
            // The next meeting: how soon and where, the title, the times, and Join, Notch and Prepare.
            Rectangle {
                id: next
                visible: root.model.panelNext.present
                readonly property NextMeetingCard m: root.model.panelNext
                width: home.width
                height: nextBody.implicitHeight + 24
                radius: 10
                color: Env.colors.card
                border.color: Env.colors.ring
                border.width: 1
                Column {
                    id: nextBody
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Item {
                        width: parent.width
                        height: top.implicitHeight
                        Row {
                            id: top
                            spacing: 6
                            Text { text: "Up next"; textFormat: Text.PlainText; font: Theme.uiFont(11, 600); color: Env.colors.accentInk }
                            Text { textFormat: Text.PlainText; text: "\u00B7"; font: Theme.uiFont(11, 400); color: Env.colors.muted2 }
                            Text {
                                text: next.m.relative || ""
                                textFormat: Text.PlainText
                                font: Theme.uiFont(11, 600)
                                color: next.m.urgency === "red" ? Env.colors.red : next.m.urgency === "amber" ? Env.colors.amber : Env.colors.muted
                            }
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: top.verticalCenter
                            width: Math.min(implicitWidth, parent.width - top.implicitWidth - 6)
                            text: next.m.platform || ""
                            textFormat: Text.PlainText
                            font: Theme.uiFont(11, 400)
                            color: Env.colors.muted
                            elide: Text.ElideRight
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 2
                        Text {
                            width: parent.width
                            text: next.m.title || ""
                            textFormat: Text.PlainText
                            font: Theme.uiFont(14, 600)
                            color: Env.colors.ink
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            text: next.m.times || ""
                            textFormat: Text.PlainText
                            font: Theme.uiFont(12, 400)
                            color: Env.colors.muted
                        }
                    }
                    Row {
                        spacing: 6
                        topPadding: 2
                        PanelButton { visible: !!next.m.joinable; symbol: "video.fill"; title: "Join"; primary: true; onClicked: root.act("join", next.m.id) }
                        PanelButton { symbol: "rectangle.topthird.inset.filled"; title: "Notch"; onClicked: root.act("notch", next.m.id) }
                        PanelButton { symbol: "sparkles"; title: "Prepare"; onClicked: root.act("openMeeting", next.m.id) }
                    }
                }
            }
            PanelSection {
                id: todayRows
                visible: root.model.panelToday.count > 0
                width: home.width
                title: "Today"
                Repeater {
                    model: root.model.panelToday
                    // Today's meeting: the time in a 58-point box, the title, and Join on a capsule when there is a link.
                    delegate: Item {
                        id: today
                        required property string title
                        required property string meetingId
                        required property string time
                        required property bool joinable
                        width: home.width
                        height: 32
                        // A stop of Tab and Shift+Tab (then its Join); Space, Return or Enter opens the
                        // meeting, the arrows move through the day.
                        activeFocusOnTab: true
                        KeyboardFocus.list: todayRows
                        KeyboardFocus.onActivated: root.act("openMeeting", today.meetingId)
                        Accessible.role: Accessible.Button
                        Accessible.name: today.time + ", " + today.title
                        FocusRing { shown: today.KeyboardFocus.shown; controlRadius: 8 }
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: todayHover.hovered ? Env.colors.surface2 : "transparent"
                            Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                        }
                        HoverHandler { id: todayHover }
                        // The row opens the meeting everywhere but on the Join capsule.
                        Item {
                            anchors.fill: parent
                            anchors.rightMargin: join.visible ? join.width + 8 : 0
                            TapHandler { onTapped: root.act("openMeeting", today.meetingId) }
                        }
                        Row {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 16 - (join.visible ? join.width + 10 : 0)
                            spacing: 10
                            Text {
                                width: 58
                                anchors.verticalCenter: parent.verticalCenter
                                text: today.time
                                textFormat: Text.PlainText
                                font: Theme.uiFont(12, 500)
                                color: Env.colors.muted
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - 68)
                                text: today.title
                                textFormat: Text.PlainText
                                font: Theme.uiFont(13, 500)
                                color: Env.colors.ink
                                elide: Text.ElideRight
                            }
                        }
                        Rectangle {
                            id: join
                            visible: today.joinable
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: joinText.implicitWidth + 16
                            height: 22
                            radius: height / 2
                            color: Env.colors.accentTint
                            activeFocusOnTab: visible
                            KeyboardFocus.onActivated: root.act("join", today.meetingId)
                            Accessible.role: Accessible.Button
                            Accessible.name: "Join " + today.title
                            FocusRing { shown: join.KeyboardFocus.shown; controlRadius: join.radius }
                            Text {
                                id: joinText
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: "Join"
                                font: Theme.uiFont(12, 600)
                                color: Env.colors.accentInk
                            }
                            TapHandler { onTapped: root.act("join", today.meetingId) }
                        }
                    }
                }
                PanelLink {
                    visible: root.model.panelTodayCount >= 4
                    text: "See all " + root.model.panelTodayCount + " in Calendar"
                    onClicked: root.act("allToday")
                }
            }
            PanelSection {
                id: recentRows
                visible: root.model.panelRecordings.count > 0
                width: home.width
                title: "Recent"
                Repeater {
                    model: root.model.panelRecordings
                    delegate: PanelRecordingRow {
                        id: recording
                        required title
                        required when
                        required hasVideo
                        required sample
                        required property string key
                        width: home.width
                        KeyboardFocus.list: recentRows
                        onClicked: root.act("openRecording", recording.key)
                    }
                }
                PanelLink {
                    visible: root.model.panelAllRecordings
                    text: "See all recordings"
                    onClicked: root.act("allRecordings")
                }
            }
            Rectangle { x: 4; width: home.width - 8; height: 1; color: Env.colors.line }
            Column {
                id: actionRows
                width: home.width
                spacing: 1
                Repeater {
                    model: root.model.panelActions
                    delegate: PanelRow {
                        id: quick
                        required symbol
                        required hue
                        required title
                        required detail
                        required shortcut
                        required property string action
                        width: home.width
                        KeyboardFocus.list: actionRows
                        onClicked: root.act(quick.action)
                    }
                }
            }
        }
    }
    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 1
        x: 1
        width: parent.width - 2
        height: 41
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Env.colors.line }
        Row {
            x: 8
            y: 1
            height: 40
            spacing: 2
            FooterButton { anchors.verticalCenter: parent.verticalCenter; symbol: "macwindow"; title: "Open " + root.model.productName; onClicked: root.act("openMain") }
        }
        FooterButton {
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 7
            symbol: "power"
            title: "Quit"
            onClicked: root.act("quit")
        }
    }
}
