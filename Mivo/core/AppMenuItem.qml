import QtQuick
import QtQuick.Controls

// A menu item with its keyboard shortcut at the trailing end, as this desktop writes it ("Ctrl+Shift+T"). The
// key itself belongs to a Shortcut of the menu bar, so it also works while no menu is open; the item only shows
// it. Colours come from the item's palette, as the style's own items do.
MenuItem {
    id: item
    property string shortcut
    readonly property bool hasShortcut: shortcut.length > 0
    TextMetrics { id: titleMetrics; font: item.font; text: item.text }
    TextMetrics { id: keyMetrics; font: item.font; text: item.shortcut }
    contentItem: Item {
        implicitWidth: Math.ceil(titleMetrics.advanceWidth) + (item.hasShortcut ? 32 + Math.ceil(keyMetrics.advanceWidth) : 0)
        implicitHeight: Math.ceil(titleMetrics.height)
        opacity: item.enabled ? 1 : 0.45
        Text {
            objectName: "menuItemText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - (item.hasShortcut ? Math.ceil(keyMetrics.advanceWidth) + 16 : 0))
            text: item.text
            textFormat: Text.PlainText
            font: item.font
            elide: Text.ElideRight
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
        }
        Text {
            objectName: "menuItemShortcut"
            visible: item.hasShortcut
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcut
            textFormat: Text.PlainText
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.placeholderText
        }
    }
}
