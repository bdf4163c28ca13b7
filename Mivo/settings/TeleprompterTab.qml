import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Settings

// The Teleprompter & notch tab: the script's size and pace in the notch, and how the notch opens, shows in
// shares and reminds of a call. (The glass look of the notch is the other desktop's and has no block here.)
Column {
    id: root
    required property SettingsPage page
    readonly property var v: page.values
    spacing: 32

    SettingsGroup {
        width: root.width
        title: "Teleprompter"
        icon: "scroll"
        hue: Theme.Blue
        Column {
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 12
            Item {
                width: parent.width
                height: sizeWords.implicitHeight
                LineText {
                    id: sizeWords
                    width: parent.width - sizeValue.width - 12
                    title: "Text size in the notch"
                    detail: "Big enough to read at a glance, small enough to keep your place."
                }
                Text {
                    id: sizeValue
                    objectName: "fontSizeValue"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Math.round(root.v.prompterFontSize) + " pt"
                    textFormat: Text.PlainText
                    font.family: Theme.body.family
                    font.pixelSize: 13
                    color: Env.colors.muted
                }
            }
            Row {
                width: parent.width
                spacing: 10
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "textformat.size.smaller"; pointSize: 13; color: Env.colors.muted }
                Slider {
                    id: sizeSlider
                    objectName: "fontSizeSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 2 * 18 - 20
                    from: 14
                    to: 28
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: root.v.prompterFontSize
                    onMoved: root.page.set("prompterFontSize", value)
                }
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "textformat.size.larger"; pointSize: 15; color: Env.colors.muted }
            }
            Rectangle {
                width: parent.width
                height: sample.implicitHeight + 28
                radius: 14
                color: "black"
                Text {
                    id: sample
                    x: 18
                    y: 14
                    width: parent.width - 36
                    text: "Thanks for making time today. Let's start with where the launch stands."
                    textFormat: Text.PlainText
                    font.family: Theme.body.family
                    font.pixelSize: root.v.prompterFontSize
                    color: "white"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Behavior on font.pixelSize { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
                }
            }
        }
        SettingDivider {}
        SettingLine {
            width: parent.width
            title: "Scrolling speed"
            detail: root.page.scrollingDetail
            control: Segmented {
                options: [{ value: "slow", title: "Slow" }, { value: "normal", title: "Normal" }, { value: "fast", title: "Fast" }]
                selection: root.v.prompterPace
                onPicked: (value) => root.page.set("prompterPace", value)
            }
        }
    }

    SettingsGroup {
        width: root.width
        title: "Notch"
        icon: "rectangle.topthird.inset.filled"
        hue: Theme.Slate
        SettingLine {
            width: parent.width
            title: "Open the notch"
            detail: root.page.openNotchDetail
            control: Segmented {
                options: [{ value: false, title: "On hover" }, { value: true, title: "On click" }]
                selection: !!root.v.notchOpensOnClick
                onPicked: (value) => root.page.set("notchOpensOnClick", value)
            }
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "Show the notch in recordings and shares"
            detail: root.page.captureVisibilityDetail
            checked: root.page.captureVisibilityOn
            enabled: root.page.captureVisibilityChoosable
            onToggled: (on) => root.page.set("islandVisibleInCapture", on)
        }
        SettingDivider {}
        ToggleRow {
            width: parent.width
            title: "Join reminder"
            detail: "Two minutes before a call with a link, the notch shows a countdown and Join."
            checked: !!root.v.joinReminder
            onToggled: (on) => root.page.set("joinReminder", on)
        }
    }
}
