import QtQuick
import QtQuick.Controls
import Mivo.Workspace

// A transcript line's context menu, made by its row when asked for and gone once closed: "Copy line" and, only for a
// line whose voice is stored, "Who is this?" with the meeting's names and "Not sure" (otherwise left out, not shown
// disabled).
Menu {
    id: root
    required property RecordingTab tab
    required property int row
    required property bool hasVoice

    Component.onCompleted: {
        if (!root.hasVoice)
            root.removeMenu(whoMenu)
        root.popup()
    }
    onClosed: root.destroy()

    MenuItem {
        text: "Copy line"
        onTriggered: root.tab.copyLine(root.row)
    }
    Menu {
        id: whoMenu
        title: "Who is this?"
        Instantiator {
            model: root.hasVoice ? root.tab.candidateNames : []
            delegate: MenuItem {
                required property string modelData
                text: "This is " + modelData
            }
            // The items only name themselves; what they do is wired here, beside the row they act on.
            onObjectAdded: (index, object) => {
                whoMenu.insertItem(index, object)
                const item = object as MenuItem
                item.triggered.connect(() => root.tab.nameRowVoice(root.row, index))
            }
            onObjectRemoved: (index, object) => whoMenu.removeItem(object as MenuItem)
        }
        MenuSeparator {}
        MenuItem {
            text: "Not sure"
            onTriggered: root.tab.nameRowVoice(root.row, -1)
        }
    }
}
