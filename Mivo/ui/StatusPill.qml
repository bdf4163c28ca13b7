import QtQuick
import Mivo.Ui

// A short state with a coloured dot, bare or on a tinted capsule. `kind` is a StatusKind (ui/ViewKinds.h); a
// live pill has the pulsing dot.
Item {
    id: root
    property string text
    property int kind: StatusKind.Neutral
    property bool filled: false
    readonly property color ink: kind === StatusKind.Ready ? Env.colors.green
                               : kind === StatusKind.Live || kind === StatusKind.Error ? Env.colors.red
                               : kind === StatusKind.Warning ? Env.colors.amber : Env.colors.muted
    readonly property color dot: kind === StatusKind.Neutral ? Env.colors.muted2 : ink
    readonly property color tint: kind === StatusKind.Ready ? Env.colors.greenTint
                                : kind === StatusKind.Live || kind === StatusKind.Error ? Env.colors.redTint
                                : kind === StatusKind.Warning ? Env.colors.amberTint : Env.colors.surface2
    implicitWidth: row.implicitWidth + (filled ? 16 : 0)
    implicitHeight: filled ? 22 : row.implicitHeight

    Rectangle {
        visible: root.filled
        anchors.fill: parent
        radius: height / 2
        color: root.tint
    }
    Row {
        id: row
        x: root.filled ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Rectangle {
            visible: root.kind !== StatusKind.Live
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.dot
        }
        PulsingDot {
            visible: root.kind === StatusKind.Live
            anchors.verticalCenter: parent.verticalCenter
            color: Env.colors.red
            size: 6
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: root.ink
        }
    }
}
