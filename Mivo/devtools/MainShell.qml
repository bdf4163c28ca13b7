import QtQuick
import Mivo.Window

// The main window's sidebar (200 points) and page for one section, drawn without a window. Showing it selects
// its section in the model, so the sidebar marks it.
Shell {
    id: root
    property string section: "home"
    sidebarWidth: 200
    Component.onCompleted: model.selectSection(section)
}
