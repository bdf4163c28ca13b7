import QtQuick
import Mivo.Ui

// One recent recording in the quick panel: a quiet badge (a movie, or only a transcript), the title, the
// sample pill for the tour's sample meeting, and when it was recorded at the trailing edge.
Item {
    id: root
    property string title
    property string when
    property bool hasVideo: false
    property bool sample: false
    signal clicked()
    implicitHeight: 32
    // A stop of Tab and Shift+Tab; Space, Return or Enter opens the recording.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + when

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Env.colors.surface2 : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 16 - time.implicitWidth - 6
        spacing: 10
        Rectangle {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 6
            color: Env.colors.surface2
            SymbolImage { anchors.centerIn: parent; name: root.hasVideo ? "play.fill" : "captions.bubble"; pointSize: 9.5; color: Env.colors.muted }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - badge.width - 10 - (pill.visible ? pill.width + 10 : 0))
            text: root.title
            textFormat: Text.PlainText
            font: Theme.uiFont(13, 500)
            color: Env.colors.ink
            elide: Text.ElideRight
        }
        SamplePill { id: pill; visible: root.sample; anchors.verticalCenter: parent.verticalCenter }
    }
    Text {
        id: time
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.when
        textFormat: Text.PlainText
        font: Theme.uiFont(11.5, 400)
        color: Env.colors.muted
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 8 }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
}
