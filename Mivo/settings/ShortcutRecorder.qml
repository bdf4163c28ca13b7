import QtQuick
import Mivo.Ui
import Mivo.Settings

// The key cap of one shortcut. A click starts recording (every shortcut of the application is let go meanwhile);
// the next press with Alt or Ctrl is stored, Escape or a second click ends it; while it records it takes every
// key, so nothing else in the window sees them. Only one key cap records at a time.
Item {
    id: root
    required property SettingsPage page
    property int row: 0
    property string text
    property bool failed: false
    // Short-lived: the key cap's own id, and the warning shown in place of its text.
    readonly property string capId: "shortcut-cap-" + row
    property string warning: ""
    readonly property bool recording: ShortcutRecording.active === capId
    implicitWidth: Math.max(84, label.implicitWidth) + 20
    implicitHeight: 28
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label.text

    function start() {
        ShortcutRecording.active = capId
        page.startRecording()
        warning = ""
        forceActiveFocus()
    }
    function stop() {
        if (ShortcutRecording.active === capId) {
            ShortcutRecording.active = ""
            page.stopRecording()
        }
    }
    function warn(text, ms) {
        warning = text
        clearWarning.interval = ms
        clearWarning.restart()
    }
    Timer { id: clearWarning; onTriggered: root.warning = "" }
    Component.onDestruction: stop()

    Keys.onShortcutOverride: (event) => event.accepted = root.recording
    Keys.onPressed: (event) => {
        if (!root.recording)
            return
        event.accepted = true
        const answer = page.pressKey(root.row, event.key, event.modifiers, event.nativeScanCode, event.key)
        if (answer.outcome === "stop" || answer.outcome === "stored")
            root.stop()
        else if (answer.outcome === "warn")
            root.warn(answer.warning, answer.ms)
    }
    Keys.onReleased: (event) => event.accepted = root.recording

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.recording ? Env.colors.accentTint : area.containsMouse ? Env.colors.surface2 : Env.colors.surface
        border.width: 1
        border.color: root.warning.length > 0 || root.failed ? Env.colors.red : root.recording ? Env.colors.accent : Env.colors.ring
        Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.warning.length > 0 ? root.warning : root.recording ? "Press keys\u2026" : root.text
        textFormat: Text.PlainText
        font: Theme.mono
        color: root.warning.length > 0 || root.failed ? Env.colors.red : root.recording ? Env.colors.accentInk : Env.colors.ink
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.recording ? root.stop() : root.start()
    }
    QuickTip {
        anchors.fill: parent
        text: root.failed ? "The desktop refused this shortcut \u2014 another app holds it" : "Click, then press the new shortcut"
    }
}
