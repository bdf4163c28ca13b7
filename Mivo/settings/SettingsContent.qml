import QtQuick
import Mivo.Settings

// The groups of one tab.
Item {
    id: root
    required property SettingsPage page
    property string section: page.section
    implicitHeight: shown.item ? (shown.item as Item).implicitHeight : 0

    // The tab's groups, read from the tab's file; a new one each time the tab changes.
    Loader {
        id: shown
        width: root.width
        readonly property string file: root.section === "meetings" ? "qrc:/qt/qml/Mivo/Settings/MeetingsTab.qml"
                                     : root.section === "shortcuts" ? "qrc:/qt/qml/Mivo/Settings/ShortcutsTab.qml"
                                     : root.section === "teleprompter" ? "qrc:/qt/qml/Mivo/Settings/TeleprompterTab.qml"
                                     : root.section === "privacy" ? "qrc:/qt/qml/Mivo/Settings/PrivacyTab.qml"
                                     : "qrc:/qt/qml/Mivo/Settings/GeneralTab.qml"
        function show() {
            if (String(source) !== shown.file)
                setSource(shown.file, {page: Qt.binding(() => root.page)})
        }
        onFileChanged: show()
        Component.onCompleted: show()
    }
}
