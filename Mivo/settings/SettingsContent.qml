import QtQuick
import Mivo.Settings

// The groups of one tab.
Item {
    id: root
    required property SettingsPage page
    property string section: page.section
    implicitHeight: shown.item ? (shown.item as Item).implicitHeight : 0

    Loader {
        id: shown
        width: root.width
        sourceComponent: root.section === "meetings" ? meetings
                       : root.section === "shortcuts" ? shortcuts
                       : root.section === "teleprompter" ? teleprompter
                       : root.section === "privacy" ? privacy : general
    }
    Component { id: general; GeneralTab { page: root.page } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: meetings; MeetingsTab { page: root.page } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: shortcuts; ShortcutsTab { page: root.page } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: teleprompter; TeleprompterTab { page: root.page } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: privacy; PrivacyTab { page: root.page } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
}
