import QtQuick
import Mivo.Ui
import Mivo.Settings

// The new-version e-mails: the switch (it shows what the list has; it flips only when the request went through),
// the address to send while it is off (the account's, or a field), and the last failure.
Column {
    id: root
    required property SettingsPage page
    // Short-lived: the address typed, and whether the user asked to type another than the account's.
    property string draft: ""
    property bool editing: false
    readonly property bool subscribed: !!root.page.values.updateEmails
    Component.onCompleted: if (draft.length === 0) draft = page.updateEmailDraft()

    ToggleRow {
        width: root.width
        title: "Email me about new versions"
        detail: root.subscribed ? "Sent to " + root.page.values.updateEmailAddress + ". Turn it off to unsubscribe."
                                : "Only the address below is sent to Mivo, nothing else. Off unless you turn it on."
        checked: root.subscribed
        enabled: !root.page.updateEmailsBusy
        onToggled: (on) => root.page.setUpdateEmails(on, root.draft)
    }
    Item {
        visible: !root.subscribed
        width: root.width
        height: visible ? (accountLine.visible ? accountLine.height : field.height) + 12 : 0
        Row {
            id: accountLine
            visible: root.page.accountEmail.length > 0 && !root.editing
            spacing: 8
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "envelope"; pointSize: 12; color: Env.colors.muted }
                Text { anchors.verticalCenter: parent.verticalCenter; text: root.page.accountEmail; textFormat: Text.PlainText; font: Theme.callout; color: Env.colors.muted }
            }
            TertiaryButton { anchors.verticalCenter: parent.verticalCenter; text: "Use another email"; tinted: true; onClicked: root.editing = true }
        }
        TolvaTextField {
            id: field
            objectName: "updateEmailField"
            visible: !accountLine.visible
            width: Math.min(320, root.width)
            icon: "envelope"
            placeholder: "you@example.com"
            text: root.draft
            onTextChanged: root.draft = text
        }
    }
    Row {
        visible: root.page.updateEmailsError.length > 0
        height: visible ? implicitHeight + 12 : 0
        spacing: 5
        SymbolImage { name: "exclamationmark.circle.fill"; pointSize: 11; color: Env.colors.red }
        Text { text: root.page.updateEmailsError; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.red }
    }
}
