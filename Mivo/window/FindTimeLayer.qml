import QtQuick
import Mivo.Window

// The find-a-time sheet over the whole window, on a dim that keeps every click and wheel turn outside the sheet.
// The keyboard stays with the sheet too: it has the focus as it comes up, and a Tab past its last control comes
// back to its first (Shift+Tab before its first to its last) instead of walking the page behind.
FocusScope {
    id: root
    required property SchedulerView view
    focus: true
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.28 }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
    FindTimeSheet {
        id: sheet
        view: root.view
        anchors.centerIn: parent
        height: Math.min(implicitHeight, parent.height - 40)
        clip: true
    }

    // The last control inside the sheet that had the focus: a move out of the sheet from it tells its direction.
    property Item lastInside: null
    function inside(item) {
        for (let at = item; at; at = at.parent)
            if (at === sheet)
                return true
        return false
    }
    function keepFocus() {
        const now = root.Window.activeFocusItem
        if (!now || !root.view.showFindTime)
            return
        if (inside(now)) {
            root.lastInside = now
            return
        }
        const forward = !root.lastInside || root.lastInside.nextItemInFocusChain(true) === now
        let next = now
        for (let n = 0; n < 4000 && next && !inside(next); ++n)
            next = next.nextItemInFocusChain(forward)
        if (next && inside(next) && next.activeFocusOnTab)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        else
            sheet.forceActiveFocus()
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.keepFocus() }
    }
    Component.onCompleted: sheet.forceActiveFocus()
}
