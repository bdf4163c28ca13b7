import QtQuick
import Mivo.Ui
import Mivo.Settings

// The Settings section of the main window: the page frame with the look chooser, the five tabs over a hair
// line, and the chosen tab's groups. The tab is remembered across launches.
Page {
    id: root
    required property SettingsPage page
    // A tab that replaces the stored one (the preview pictures); empty: the stored one.
    property string previewSection: ""
    title: "Settings"
    subtitle: "Everything Mivo does runs on " + DesktopText.thisComputer + "."
    trailing: AppearancePicker { page: root.page }

    Column {
        width: parent.width
        spacing: 28
        Item {
            width: parent.width
            height: tabs.height
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Env.colors.line }
            UnderlineTabs {
                id: tabs
                objectName: "settingsTabs"
                width: parent.width
                // The page goes before the window at quit.
                tabs: root.page ? root.page.sections : []
                selection: root.previewSection.length > 0 ? root.previewSection : (root.page ? root.page.section : "")
                onPicked: (value) => root.page.section = value
            }
        }
        SettingsContent {
            width: parent.width
            page: root.page
            section: root.previewSection.length > 0 ? root.previewSection : root.page.section
        }
    }
}
