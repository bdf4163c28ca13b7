import QtQuick

// Keeps the keyboard inside `within` while `holds()` answers true, for a sheet or card over a dimmed window: a Tab
// past its last control comes back to its first (Shift+Tab before its first to its last) instead of walking the page
// behind, and focus that leaves it any other way comes back to it.
Item {
    id: keeper
    required property Item within
    // Read at each move of the focus, not bound: the owner's state may change in the same turn as the focus,
    // before a binding would follow (a sheet that closes hands the focus back as it goes).
    property var holds: () => true

    // The last control inside that had the focus: a move out from it tells its direction.
    property Item lastInside: null
    function inside(item) {
        for (let at = item; at; at = at.parent)
            if (at === keeper.within)
                return true
        return false
    }
    function keepFocus() {
        const now = keeper.Window.activeFocusItem
        if (!now || !keeper.within || !keeper.holds()) /* a function held in a property */ // qmllint disable type
            return
        if (inside(now)) {
            keeper.lastInside = now
            return
        }
        // The way the focus went: the nearer way round the chain from the last control inside to where it is
        // now (Tab steps over items that cannot take the focus, so the next item is not always the one reached).
        const steps = (from, way) => {
            let at = from
            for (let n = 1; n < 4000 && at; ++n) {
                at = at.nextItemInFocusChain(way)
                if (at === now)
                    return n
            }
            return 4000
        }
        const last = keeper.lastInside
        const forward = !last || last.nextItemInFocusChain(true) === now
                        || (last.nextItemInFocusChain(false) !== now && steps(last, true) <= steps(last, false))
        let next = now
        for (let n = 0; n < 4000 && next && !inside(next); ++n)
            next = next.nextItemInFocusChain(forward)
        if (next && inside(next) && next.activeFocusOnTab)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        else
            keeper.within.forceActiveFocus()
    }
    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() { keeper.keepFocus() }
    }
}
