pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The left column: the mark and name, one item per section, then at the bottom the activity chip, the feedback
// row, a hairline and the account row.
Rectangle {
    id: root
    required property WindowModel model
    color: Env.colors.sidebar

    Column {
        id: top
        width: parent.width
        Row {
            x: 18
            topPadding: 8
            bottomPadding: 18
            spacing: 8
            height: 20 + 26
            Image {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qt/qml/Mivo/Window/mivo.svg"
                sourceSize.width: 40
                sourceSize.height: 40
                smooth: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.productName
                textFormat: Text.PlainText
                font: Theme.uiFont(14, 600)
                color: Env.colors.ink
            }
        }
        Column {
            x: 10
            width: parent.width - 20
            spacing: 2
            Repeater {
                model: root.model.sections
                delegate: Item {
                    id: item
                    required property string name
                    required property string title
                    required property string symbol
                    required property bool selected
                    required property bool dimmed
                    width: parent.width
                    height: 28
                    // A stop of Tab and Shift+Tab; Space, Return or Enter opens the section.
                    activeFocusOnTab: true
                    KeyboardFocus.onActivated: root.model.selectSection(item.name)
                    Accessible.role: Accessible.PageTab
                    Accessible.name: item.title
                    // Where the setup tour points at the Calendar and Recordings items.
                    Item { anchors.fill: parent; objectName: item.name === "calendar" || item.name === "recordings" ? "tour:" + item.name : "" }
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Env.colors.sidebarSelected
                        opacity: item.selected ? (item.dimmed ? 0.6 : 1) : hover.hovered ? 0.5 : 0
                        Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                    }
                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: item.symbol
                            pointSize: 15
                            color: Env.colors.ink
                            opacity: item.selected ? 1 : 0.78
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: item.title
                            textFormat: Text.PlainText
                            font: Theme.uiFont(13, 500)
                            color: Env.colors.ink
                        }
                    }
                    FocusRing { shown: item.KeyboardFocus.shown; controlRadius: 8 }
                    HoverHandler { id: hover }
                    TapHandler { onTapped: root.model.selectSection(item.name) }
                }
            }
        }
    }

    Column {
        id: bottom
        anchors.bottom: parent.bottom
        width: parent.width
        ActivityChip {
            x: 10
            width: parent.width - 20
            model: root.model
            bottomPadding: 8
        }
        Item {
            id: feedback
            x: 10
            width: parent.width - 20
            // A narrow column wraps the title onto a second line rather than cutting it.
            height: Math.max(30, feedbackTitle.height + 8)
            activeFocusOnTab: true
            KeyboardFocus.onActivated: root.model.openFeedback()
            Accessible.role: Accessible.Button
            Accessible.name: feedbackTitle.text
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Env.colors.sidebarSelected
                opacity: feedbackHover.hovered ? 0.5 : 0
            }
            Row {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                IconBadge { symbol: "exclamationmark.bubble"; hue: Theme.Pink; size: 22 }
                Text {
                    id: feedbackTitle
                    anchors.verticalCenter: parent.verticalCenter
                    width: feedback.width - 40
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: "Report a bug or missing feature"
                    textFormat: Text.PlainText
                    font: Theme.uiFont(12.5, 500)
                    color: Env.colors.muted
                }
            }
            FocusRing { shown: feedback.KeyboardFocus.shown; controlRadius: 8 }
            HoverHandler { id: feedbackHover }
            TapHandler { onTapped: root.model.openFeedback() }
        }
        Item {
            width: parent.width
            height: 17
            Rectangle { x: 18; y: 8; width: parent.width - 36; height: 1; color: Env.colors.line }
        }
        Item {
            id: account
            x: 10
            width: parent.width - 20
            height: 54
            readonly property AccountCard info: root.model.account
            activeFocusOnTab: !account.info.signingIn
            KeyboardFocus.onActivated: root.model.accountClicked()
            Accessible.role: Accessible.Button
            Accessible.name: account.info.name || ""
            Rectangle {
                width: parent.width
                height: 44
                radius: 8
                color: Env.colors.sidebarSelected
                opacity: accountHover.hovered ? 0.55 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            }
            Row {
                x: 8
                height: 44
                spacing: 9
                Item {
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolImage {
                        visible: !account.info.signedIn
                        anchors.centerIn: parent
                        name: "person.crop.circle"
                        pointSize: 20
                        color: Env.colors.muted
                    }
                    ProfileAvatar {
                        visible: !!account.info.signedIn
                        email: account.info.email || ""
                        displayName: account.info.name || ""
                        pictureURL: account.info.picture || ""
                        size: 24
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: account.width - 50
                    Text {
                        width: parent.width
                        text: account.info.name || ""
                        textFormat: Text.PlainText
                        font: Theme.uiFont(12.5, 500)
                        color: Env.colors.ink
                        elide: Text.ElideRight
                    }
                    Text {
                        visible: !!account.info.signedIn
                        width: parent.width
                        text: account.info.detail || ""
                        textFormat: Text.PlainText
                        font: Theme.uiFont(11.5, 400)
                        color: Env.colors.muted
                        elide: Text.ElideMiddle
                    }
                }
            }
            QuickTip { width: parent.width; height: 44; text: account.info.tip || "" }
            // Around the 44-point card, not the room under it.
            FocusRing { shown: account.KeyboardFocus.shown; controlRadius: 8; anchors.bottomMargin: account.height - 44 - 4 }
            HoverHandler { id: accountHover }
            TapHandler { enabled: !account.info.signingIn; onTapped: root.model.accountClicked() }
        }
    }
}
