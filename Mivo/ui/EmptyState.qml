import QtQuick
import Mivo.Ui

// What a page or list shows when it has nothing: a faint symbol, a title, an explanation (wrapped at 380
// points, lines centred) and, when `actionTitle` is set, one secondary button. 48 points above and below.
Item {
    id: root
    property string symbol
    property string title
    property string detail
    property string actionTitle
    signal action()
    implicitWidth: Math.max(stack.implicitWidth, 380)
    implicitHeight: stack.implicitHeight + 96

    Column {
        id: stack
        y: 48
        width: root.width
        spacing: 8
        Item {
            width: parent.width
            height: 24 + 4
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.symbol
                pointSize: 24
                color: Env.colors.muted2
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font: Theme.heading
            color: Env.colors.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(380, implicitWidth, parent.width)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: fontMetrics.height + 2
            text: root.detail
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
            FontMetrics { id: fontMetrics; font: Theme.callout }
        }
        Item {
            visible: root.actionTitle.length > 0
            width: parent.width
            height: button.height + 4
            SecondaryButton {
                id: button
                y: 4
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.actionTitle
                onClicked: root.action()
            }
        }
    }
}
