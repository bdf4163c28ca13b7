import QtQuick
import Mivo.Ui

// The Files tab's link form: the address, an optional title and the commit button ("Add", or "Pin to every
// meeting" in pin mode), with the message under it when an address does not parse. Return in either field
// commits; Escape closes; the focus leaving both fields commits a typed address, or closes a blank form.
Column {
    id: root
    property bool pinning: false
    property alias linkText: address.text
    property alias linkTitle: title.text
    property string error
    signal submit()
    signal dismiss()
    spacing: 6
    function focusAddress() { address.takeFocus() }
    // The commit button counts as the form's: Tab onto it commits nothing by itself, Space there commits.
    readonly property bool anyFocus: address.focusedNow || title.focusedNow || commit.activeFocus
    onAnyFocusChanged: if (!anyFocus) leaveCheck.restart()
    Timer {
        id: leaveCheck
        interval: 1
        onTriggered: {
            if (root.anyFocus || !root.visible)
                return
            if (address.text.replace(/^[ \t]+|[ \t]+$/g, "").length > 0)
                root.submit()
            else
                root.dismiss()
        }
    }
    Keys.onEscapePressed: root.dismiss()

    Row {
        spacing: 8
        TolvaTextField {
            id: address
            objectName: "linkAddress"
            width: Math.max(160, root.width - 200 - commit.width - 16)
            placeholder: "https://…"
            icon: root.pinning ? "pin" : "link"
            Keys.onReturnPressed: root.submit()
            Keys.onEnterPressed: root.submit()
            Keys.onEscapePressed: root.dismiss()
        }
        TolvaTextField {
            id: title
            objectName: "linkTitle"
            width: 200
            placeholder: "Title (optional)"
            Keys.onReturnPressed: root.submit()
            Keys.onEnterPressed: root.submit()
            Keys.onEscapePressed: root.dismiss()
        }
        PrimaryButton {
            id: commit
            objectName: "linkCommit"
            anchors.verticalCenter: parent.verticalCenter
            text: root.pinning ? "Pin to every meeting" : "Add"
            enabled: address.text.length > 0
            onClicked: root.submit()
        }
    }
    Text {
        visible: root.error.length > 0
        text: root.error
        textFormat: Text.PlainText
        font: Theme.caption
        color: Env.colors.red
    }
}
