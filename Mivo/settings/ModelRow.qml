import QtQuick
import Mivo.Ui

// One on-device model: its badge, title and sentence, and the control its state calls for: the ready pill, the
// download's bar, percent and Cancel, the preparation estimate, the waiting line (Cancel when the user asked for
// the model), the reason it cannot run here, or Download.
Item {
    id: root
    property string symbol
    property int hue: Theme.Slate
    property string title
    property string line
    property string state: "download"
    property string stateText
    property string percent: "0%"
    property real fraction: 0
    property date since
    property bool cancellable: false
    // The terms the model comes under, shown under its sentence while it is offered; a click opens them.
    property string notice
    property string noticeAddress
    property real iconSize: 30
    signal download()
    signal cancel()
    // A row made with its state already set learns `since` after the estimate first read it.
    onSinceChanged: preparing.tick()
    implicitHeight: Math.max(texts.implicitHeight, control.height, iconSize) + 22

    IconBadge {
        id: badge
        anchors.verticalCenter: parent.verticalCenter
        symbol: root.symbol
        hue: root.hue
        size: root.iconSize
    }
    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        x: badge.width + 12
        width: root.width - x - 12 - control.width
        spacing: 2
        Text { width: parent.width; text: root.title; textFormat: Text.PlainText; font: Theme.bodyStrong; color: Env.colors.ink; elide: Text.ElideRight }
        Text { width: parent.width; text: root.line; textFormat: Text.PlainText; font: Theme.callout; color: Env.colors.muted; wrapMode: Text.Wrap }
        TermsNotice { objectName: "modelNotice"; width: parent.width; text: root.notice; address: root.noticeAddress }
    }
    Item {
        id: control
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: shown ? shown.width : 0
        height: shown ? shown.height : 0
        readonly property Item shown: root.state === "ready" ? pill
                                    : root.state === "downloading" ? downloading
                                    : root.state === "preparing" ? preparing
                                    : root.state === "waiting" ? waiting
                                    : root.state === "unavailable" ? reason : downloadButton

        StatusPill { id: pill; visible: control.shown === pill; anchors.right: parent.right; text: root.stateText; kind: StatusKind.Ready; filled: true }
        Row {
            id: downloading
            visible: control.shown === downloading
            anchors.right: parent.right
            spacing: 8
            Bar { anchors.verticalCenter: parent.verticalCenter; width: 80; progress: root.fraction }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(32, implicitWidth)
                horizontalAlignment: Text.AlignRight
                text: root.percent
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
            }
            TertiaryButton { anchors.verticalCenter: parent.verticalCenter; text: "Cancel"; onClicked: root.cancel() }
        }
        // After the download the speech model is made ready for this machine: an estimate that nears 95 % and
        // never reaches it, redrawn every half second while it can be seen (a settings window that is hidden keeps
        // its rows, and their own `visible` stays true there); it catches up at once when it shows again.
        Column {
            id: preparing
            visible: control.shown === preparing
            anchors.right: parent.right
            spacing: 5
            property real seconds: 0
            readonly property real estimate: Theme.setupEstimate(seconds)
            function tick() { seconds = (Date.now() - root.since.getTime()) / 1000 }
            Timer {
                interval: 500
                repeat: true
                running: preparing.OnScreen.seen && !Theme.previewMode
                triggeredOnStart: true
                onTriggered: preparing.tick()
            }
            Component.onCompleted: tick()
            Bar { anchors.right: parent.right; width: 150; progress: preparing.estimate }
            Text {
                anchors.right: parent.right
                text: preparing.seconds < 150 ? "Optimising for " + DesktopText.thisComputer + " \u00B7 about 2 min" : "Almost done\u2026"
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
            }
        }
        Row {
            id: waiting
            visible: control.shown === waiting
            anchors.right: parent.right
            spacing: 6
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "clock"; pointSize: 11; color: Env.colors.muted }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 230 - 15 - (cancelWaiting.visible ? cancelWaiting.width + 6 : 0))
                    horizontalAlignment: Text.AlignRight
                    text: root.stateText
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
            TertiaryButton { id: cancelWaiting; visible: root.cancellable; anchors.verticalCenter: parent.verticalCenter; text: "Cancel"; onClicked: root.cancel() }
        }
        Text {
            id: reason
            visible: control.shown === reason
            anchors.right: parent.right
            text: root.stateText
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: Env.colors.muted2
        }
        SecondaryButton { id: downloadButton; visible: control.shown === downloadButton; anchors.right: parent.right; text: "Download"; onClicked: root.download() }
    }

    // A capsule track with the done part from the leading edge, at least 6 points of it.
    component Bar: Item {
        id: bar
        property real progress: 0
        height: 6
        Rectangle { anchors.fill: parent; radius: 3; color: Env.colors.surface3 }
        Rectangle {
            width: Math.max(Math.min(Math.max(bar.progress, 0), 1) * bar.width, 6)
            height: 6
            radius: 3
            color: Env.colors.accent
            Behavior on width { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        }
    }
}
