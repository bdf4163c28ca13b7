pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Mivo.Ui
import Mivo.Onboarding

// The first run's full-window pages (welcome, account, access): a header with the brand, the progress marks and
// the step's title; the page with its stage, its words and its buttons; a footer with Back. The main window
// shows it while the first run is on a page step; it always draws light.
Item {
    id: root
    required property FirstRun run
    readonly property int step: run ? run.step : 0
    readonly property real stageWidth: Math.min(width - 96, 640)
    readonly property real stageMaxHeight: step === 2 ? Math.min(Math.max(0.54 * height, 250), 410)
                                          : step === 1 ? Math.min(Math.max(0.44 * height, 210), 370)
                                          : Math.min(Math.max(0.48 * height, 220), 390)
    focus: true
    Component.onCompleted: if (run) run.pagesShown()

    // Return presses the step's default button.
    Keys.onReturnPressed: (event) => { defaultAction(); event.accepted = true }
    Keys.onEnterPressed: (event) => { defaultAction(); event.accepted = true }
    function defaultAction() {
        if (!run)
            return
        if (step === 0)
            run.forward()
        else if (step === 1)
            run.signedIn ? run.forward() : run.signIn()
        else if (step === 2 && !run.relaunchNeeded)
            run.pendingItem.length > 0 ? run.allowPending() : run.forward()
    }

    Rectangle { anchors.fill: parent; color: Env.colors.bg }

    // Polls the notification permission while the access step can be seen; when the window comes back (from the
    // desktop's settings, where the permission is given) it asks again at once.
    Timer {
        interval: 2000
        repeat: true
        triggeredOnStart: true
        running: root.step === 2 && root.run !== null && !Theme.previewMode && root.OnScreen.seen
        onTriggered: root.run.access.refresh()
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 22
        height: 22
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            MivoMark { width: 22; height: 22; notch: 1; eyes: 1; look: Qt.point(0, 0) }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "Mivo"; font: Theme.uiFont(14, 600); color: Env.colors.ink }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: stepTitle.left
            anchors.rightMargin: 14
            spacing: 5
            Accessible.role: Accessible.Indicator
            Accessible.name: root.run ? root.run.progressLabel : ""
            Repeater {
                model: [0, 1, 2]
                Rectangle {
                    required property int modelData
                    width: modelData === root.step ? 26 : 12
                    height: 4
                    radius: 2
                    color: modelData <= root.step ? Env.colors.accent : Env.colors.surface3
                    Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
                    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.springMs } }
                }
            }
        }
        Text {
            id: stepTitle
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 110
            horizontalAlignment: Text.AlignRight
            text: root.run ? root.run.stepTitle : ""
            font: Theme.captionStrong
            color: Env.colors.muted
        }
    }

    Item {
        id: middle
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.bottomMargin: 12

        Column {
            id: page
            objectName: "onboardingPage"
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 34
            property real shift: 0
            // The height of everything but the stage: the words, the step's buttons and the gaps between.
            readonly property real rest: words.height + page.spacing * 2
                                         + (root.step === 0 ? getStarted.height : root.step === 1 ? accountControls.height
                                                                                                   : accessControls.height)
            transform: Translate { x: page.shift }

            // A step change slides the new page in from the side it comes from.
            Connections {
                target: root
                function onStepChanged() {
                    if (Theme.previewMode || Theme.reduceMotion)
                        return
                    enterPage.from = root.run.forwardMove ? 30 : -30
                    enterPage.restart()
                }
            }
            ParallelAnimation {
                id: enterPage
                property real from: 30
                NumberAnimation { target: page; property: "shift"; from: enterPage.from; to: 0; duration: 620; easing: Theme.springEasing }
                NumberAnimation { target: page; property: "opacity"; from: 0; to: 1; duration: 400 }
            }

            Rectangle {
                id: stageFrame
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.stageWidth
                height: stage.height
                radius: 24
                color: Env.colors.card
                clip: true
                Accessible.role: Accessible.Grouping
                Accessible.name: root.run ? root.run.stageLabel : ""
                StageFit {
                    id: stage
                    width: parent.width
                    // A short window gives the stage only the room the words and buttons leave, so the page
                    // never runs under the header or the footer.
                    maxHeight: Math.max(120, Math.min(root.stageMaxHeight, middle.height - page.rest))
                    contentHeight: root.step === 0 ? welcome.implicitHeight : root.step === 1 ? account.implicitHeight : access.implicitHeight
                    WelcomeScene { id: welcome; width: 536; visible: root.step === 0; active: visible }
                    AccountScene { id: account; width: 536; visible: root.step === 1; active: visible; connected: root.run ? root.run.signedIn : false }
                    AccessScene {
                        id: access
                        width: 536
                        visible: root.step === 2
                        active: visible
                        rows: root.run ? root.run.onboardingRows : []
                        allowed: root.run ? root.run.onboardingAllowed : 0
                        onAct: (item) => root.run.runAction(item)
                    }
                }
                Rectangle { anchors.fill: parent; radius: 24; color: "transparent"; border.width: 1; border.color: Env.colors.ring }
            }
            Column {
                id: words
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(root.width - 48, implicitWidth)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.run ? root.run.pageTitle : ""
                    font: Theme.uiFont(26, 600)
                    color: Env.colors.ink
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(480, implicitWidth)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.2
                    text: root.run ? root.run.pageLine : ""
                    font: Theme.uiFont(15, 400)
                    color: Env.colors.muted
                }
            }
            PrimaryButton {
                id: getStarted
                visible: root.step === 0
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "getStarted"
                large: true
                text: "Get started"
                onClicked: root.run.forward()
            }
            Column {
                id: accountControls
                visible: root.step === 1
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14
                Row {
                    visible: root.run.signedIn
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; pointSize: 14; color: Env.colors.green }
                        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: root.run.signedInLine; font: Theme.bodyStrong; color: Env.colors.green }
                    }
                    PrimaryButton { objectName: "accountContinue"; large: true; text: "Continue"; onClicked: root.run.forward() }
                }
                OtherCalendarsRow {
                    visible: root.run.signedIn
                    anchors.horizontalCenter: parent.horizontalCenter
                    granted: root.run.calendarAccessGranted
                    onAdd: root.run.requestCalendarAccess()
                }
                Row {
                    visible: !root.run.signedIn
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    PrimaryButton {
                        objectName: "continueWithGoogle"
                        large: true
                        Accessible.name: googleLabel.text
                        onClicked: root.run.signIn()
                        Item {
                            width: 22
                            height: 22
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle { anchors.fill: parent; radius: 11; color: "white" }
                            GoogleGlyph { anchors.centerIn: parent; size: 13 }
                        }
                        Text {
                            id: googleLabel
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 3
                            text: root.run.signingIn ? "Finish in your browser…" : "Continue with Google"
                            font: Theme.uiFont(14, 600)
                            color: Env.colors.inkOnAccent
                        }
                    }
                    SecondaryButton {
                        objectName: "continueWithEmail"
                        large: true
                        text: "Continue with email"
                        symbol: "envelope"
                        onClicked: root.run.continueWithoutGoogle()
                    }
                }
                Row {
                    visible: !root.run.signedIn && root.run.errorText.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 5
                    SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "exclamationmark.circle.fill"; pointSize: 12; color: Env.colors.red }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: root.run.errorText; font: Theme.caption; color: Env.colors.red }
                }
                TertiaryButton {
                    id: helpButton
                    objectName: "cantSignIn"
                    visible: !root.run.signedIn
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Can't sign in with Google?"
                    onClicked: help.open()
                    Popup {
                        id: help
                        y: helpButton.height + 6
                        x: (helpButton.width - width) / 2
                        // Kept inside the window: below the button it runs past the bottom of a window of the
                        // first run's size, and its way on without Google would be out of reach.
                        margins: 12
                        padding: 0
                        background: Rectangle { radius: 12; color: Env.colors.surface; border.width: 1; border.color: Env.colors.ring }
                        contentItem: SignInHelp {
                            onContinueWithout: {
                                help.close()
                                root.run.continueWithoutGoogle()
                            }
                        }
                    }
                }
            }
            Column {
                id: accessControls
                visible: root.step === 2
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Row {
                    visible: root.run.relaunchNeeded
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: DesktopText.reopenOnce; font: Theme.caption; color: Env.colors.muted }
                    PrimaryButton { text: "Reopen Mivo"; onClicked: root.run.restart() }
                }
                Row {
                    visible: !root.run.relaunchNeeded && root.run.pendingItem.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    PrimaryButton {
                        objectName: "allowPending"
                        large: true
                        text: root.run.pendingLabel
                        symbol: root.run.pendingSymbol
                        onClicked: root.run.allowPending()
                    }
                    TertiaryButton {
                        objectName: "continueWithout"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Continue without"
                        onClicked: root.run.forward()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !root.run.relaunchNeeded && root.run.pendingItem.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.run.skipCost
                    font: Theme.caption
                    color: Env.colors.muted
                }
                Row {
                    visible: !root.run.relaunchNeeded && root.run.pendingItem.length === 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; pointSize: 14; color: Env.colors.green }
                        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "Everything is allowed"; font: Theme.bodyStrong; color: Env.colors.green }
                    }
                    PrimaryButton { objectName: "accessContinue"; large: true; text: "Continue"; onClicked: root.run.forward() }
                }
            }
        }
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 20
        height: 28
        TertiaryButton {
            objectName: "onboardingBack"
            visible: root.step !== 0
            anchors.verticalCenter: parent.verticalCenter
            text: "Back"
            symbol: "chevron.left"
            onClicked: root.run.back()
        }
    }
}
