pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Settings

// The General tab: the Google account and what it reaches, updates and their e-mails, and the five system
// permissions.
Column {
    id: root
    required property SettingsPage page
    spacing: 32

    SettingsGroup {
        width: root.width
        title: "Account"
        icon: "person.crop.circle.fill"
        hue: Theme.Blue
        SettingLine {
            objectName: "accountRow"
            width: parent.width
            title: root.page.accountTitle
            detail: root.page.accountDetail
            leading: Item {
                width: 32
                height: 32
                ProfileAvatar {
                    visible: root.page.signedIn
                    anchors.centerIn: parent
                    size: 32
                    email: root.page.accountEmail
                    displayName: root.page.accountTitle
                    pictureURL: root.page.accountPicture
                }
                GoogleGlyph { visible: !root.page.signedIn; anchors.centerIn: parent; size: 18 }
            }
            control: Item {
                width: root.page.signedIn ? signOut.width : signIn.width
                height: 32
                SecondaryButton { id: signOut; visible: root.page.signedIn; anchors.right: parent.right; text: "Sign out"; destructive: true; onClicked: root.page.signOut() }
                PrimaryButton {
                    id: signIn
                    visible: !root.page.signedIn
                    anchors.right: parent.right
                    text: root.page.signInTitle
                    enabled: !root.page.signingIn
                    onClicked: root.page.signIn()
                }
            }
        }
        SettingDivider { visible: root.page.signedIn }
        SettingLine {
            visible: root.page.signedIn
            width: parent.width
            title: "Google permissions"
            detail: root.page.googlePermissionsDetail
            leading: IconBadge {
                symbol: root.page.allGoogleAccess ? "checkmark.seal.fill" : "exclamationmark.shield.fill"
                hue: root.page.allGoogleAccess ? Theme.Green : Theme.Amber
                size: 32
            }
            control: PrimaryButton { visible: !root.page.allGoogleAccess; text: "Reconnect"; onClicked: root.page.reconnectGoogle() }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Calendars"
            detail: root.page.calendarsDetail
            leading: IconBadge { symbol: "calendar"; hue: Theme.Red; size: 32 }
            control: Item {
                width: root.page.calendarAccess ? connected.width : allow.width
                height: allow.height
                StatusPill { id: connected; visible: root.page.calendarAccess; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: "Connected"; kind: StatusKind.Ready; filled: true }
                SecondaryButton { id: allow; visible: !root.page.calendarAccess; anchors.right: parent.right; text: "Allow access"; onClicked: root.page.requestCalendarAccess() }
            }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Contact photos"
            detail: root.page.contactPhotoSource
            leading: IconBadge { symbol: "person.crop.circle.fill"; hue: Theme.Green; size: 32 }
            control: Item {
                width: root.page.contactsAuthorized ? photosConnected.width : allowPhotos.width
                height: allowPhotos.height
                StatusPill { id: photosConnected; visible: root.page.contactsAuthorized; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: "Connected"; kind: StatusKind.Ready; filled: true }
                SecondaryButton { id: allowPhotos; visible: !root.page.contactsAuthorized; anchors.right: parent.right; text: "Allow access"; onClicked: root.page.grant("contacts") }
            }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Getting started"
            detail: "Take the tour again, or the whole setup."
            leading: IconBadge { symbol: "sparkles.rectangle.stack"; hue: Theme.Violet; size: 32 }
            control: Row {
                spacing: 8
                SecondaryButton { text: "Replay tour"; onClicked: root.page.replayTour() }
                SecondaryButton { text: "Replay setup"; onClicked: root.page.replaySetup() }
            }
        }
    }

    SettingsGroup {
        width: root.width
        title: "Updates"
        icon: "arrow.down.circle.fill"
        hue: Theme.Blue
        SettingLine {
            width: parent.width
            title: root.page.versionTitle
            detail: root.page.versionDetail
            control: SecondaryButton {
                visible: !root.page.ownerBuild
                text: root.page.updateButtonTitle
                enabled: root.page.updateButtonEnabled
                onClicked: root.page.checkForUpdates()
            }
        }
        SettingDivider {}
        UpdateEmailsRow { width: parent.width; page: root.page }
    }

    SettingsGroup {
        objectName: "permissionsGroup"
        width: root.width
        title: "Permissions"
        note: "The desktop may ask again after an update."
        icon: "hand.raised.fill"
        hue: Theme.Orange
        Repeater {
            model: root.page.permissionRows.length
            delegate: Column {
                id: permission
                required property int index
                readonly property var modelData: root.page.permissionRows[index]
                width: parent.width
                SettingDivider { visible: permission.index > 0 }
                PermissionRow { width: parent.width; page: root.page; row: permission.modelData }
            }
        }
    }
}
