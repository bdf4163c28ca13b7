import QtQuick
import Mivo.Ui

// One "Looks in" chip of the search hero: a symbol and a title that open the search narrowed to it.
Item {
    id: root
    property string title
    property string symbol
    signal clicked()
    implicitWidth: row.implicitWidth + 14
    implicitHeight: 24
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Search " + title.toLowerCase()
    // A stop of Tab and Shift+Tab; Space, Return or Enter opens the search narrowed to it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Rectangle { anchors.fill: parent; radius: 8; color: area.containsMouse ? Env.colors.cardHover : "transparent" }
    Row {
        id: row
        x: 7
        height: parent.height
        spacing: 5
        SymbolImage { name: root.symbol; pointSize: 10.5; color: area.containsMouse ? Env.colors.ink : Env.colors.muted; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font: Theme.caption
            color: area.containsMouse ? Env.colors.ink : Env.colors.muted
        }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 8 }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: root.clicked() }
}
