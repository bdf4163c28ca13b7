import QtQuick
import Mivo.Ui

// A scene's timed beats: `beat` becomes i + 1 at `times[i]` seconds after the scene comes on screen, each wait
// counted from the step before. In previews and under reduced motion the scene starts finished. Changing
// `replay` starts the timeline again from 0.
QtObject {
    id: root
    property var times: []
    property int replay: 0
    // The scene is on screen: each coming on screen plays the timeline from the start.
    property bool active: true
    property int beat: Theme.previewMode || Theme.reduceMotion ? 99 : 0
    property int next: 0
    readonly property bool finished: Theme.previewMode || Theme.reduceMotion

    function restart() {
        timer.stop()
        if (finished) {
            beat = times.length
            return
        }
        beat = 0
        next = 0
        if (times.length > 0) {
            timer.interval = Math.max(times[0], 0) * 1000
            timer.start()
        }
    }
    function step() {
        beat = next + 1
        next = next + 1
        // A single-shot timer cannot be started again from its own handler: the next wait is armed after it.
        if (next < times.length)
            Qt.callLater(arm)
    }
    function arm() {
        if (next <= 0 || next >= times.length || !active)
            return
        timer.interval = Math.max(times[next] - times[next - 1], 0) * 1000
        timer.start()
    }
    property Timer timer: Timer {
        repeat: false
        onTriggered: root.step()
    }
    onReplayChanged: restart()
    onActiveChanged: if (active) restart(); else timer.stop()
    Component.onCompleted: restart()
}
