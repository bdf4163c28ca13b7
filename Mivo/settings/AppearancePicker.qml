pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Settings

// The look: follow the system, light or dark, as three square buttons on one rounded strip; the chosen one is
// raised. Each button carries its name as a hover tip and for accessibility.
Rectangle {
    id: root
    required property SettingsPage page
    // The page goes before the window at quit.
    readonly property bool follows: !!root.page && !!root.page.values.followSystemAppearance
    readonly property bool darkChosen: !!root.page && !!root.page.values.darkMode
    implicitWidth: strip.implicitWidth + 6
    implicitHeight: strip.implicitHeight + 6
    radius: 10
    color: Env.colors.surface2
    border.width: 1
    border.color: Env.colors.line
    Accessible.role: Accessible.Grouping
    Accessible.name: "Appearance"

    Row {
        id: strip
        x: 3
        y: 3
        spacing: 2
        Repeater {
            model: [{ symbol: "circle.lefthalf.filled", help: "Match the system", dark: -1 },
                    { symbol: "sun.max.fill", help: "Light appearance", dark: 0 },
                    { symbol: "moon.fill", help: "Dark appearance", dark: 1 }]
            delegate: Rectangle {
                id: option
                required property var modelData
                readonly property bool selected: option.modelData.dark < 0 ? root.follows
                                                : !root.follows && root.darkChosen === (option.modelData.dark > 0)
                objectName: "appearance:" + option.modelData.help
                width: 30
                height: 26
                radius: 7
                color: option.selected ? Env.colors.surface : "transparent"
                border.width: 1
                border.color: option.selected ? Env.colors.ring : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: option.modelData.help
                Accessible.checked: option.selected
                // Each look is a stop of Tab and Shift+Tab; Space, Return or Enter chooses it.
                activeFocusOnTab: true
                KeyboardFocus.onActivated: root.page.chooseAppearance(option.modelData.dark)
                SymbolImage {
                    anchors.centerIn: parent
                    name: option.modelData.symbol
                    pointSize: 12
                    color: option.selected ? Env.colors.ink : Env.colors.muted
                }
                FocusRing { shown: option.KeyboardFocus.shown; controlRadius: 7 }
                MouseArea { anchors.fill: parent; onClicked: root.page.chooseAppearance(option.modelData.dark) }
                QuickTip { anchors.fill: parent; text: option.modelData.help }
            }
        }
    }
}
