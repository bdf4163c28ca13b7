import QtQuick
import QtQuick.Controls

// One menu of the menu bar, as wide as its widest item (the style's menus keep a fixed width, which would cut
// a title beside its shortcut).
Menu {
    id: menu
    width: {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.visible)
                widest = Math.max(widest, item.implicitWidth)
        }
        return Math.max(implicitWidth, widest + leftPadding + rightPadding)
    }
}
