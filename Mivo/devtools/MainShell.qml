import QtQuick
import Mivo.Window

// The main window's sidebar (200 points) and page for one section, drawn without a window. Showing it selects
// its section in the model, so the sidebar marks it; a model with an open meeting shows that meeting's page
// whatever the section.
Shell {
    id: root
    property string section: "home"
    sidebarWidth: 200
    Component.onCompleted: if (!model.meetingOpen) model.selectSection(section)
}
