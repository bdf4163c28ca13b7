import QtQuick
import Mivo.Ui
import Mivo.Workspace

// A tab whose view is not in this build: its title and what is missing, in place of the view.
Item {
    id: root
    required property WorkspacePage page
    // A WorkspaceTab.
    required property int tab
    EmptyState {
        objectName: "missingTab"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 36
        symbol: "hand.tap"
        title: root.page.titleOf(root.tab)
        detail: root.page.missingOf(root.tab)
    }
}
