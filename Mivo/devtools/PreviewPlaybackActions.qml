import QtQuick
import QtQuick.Layouts
import Mivo.Ui
import Mivo.Recordings

// The action row under the movie player: the "Playback" heading, then the two buttons at the trailing edge;
// 760 points wide, padded 24, on the page background.
Rectangle {
    id: root
    required property RecordingActions actions
    width: 760 + 48
    height: row.implicitHeight + 48
    color: Env.colors.bg

    RowLayout {
        id: row
        x: 24
        y: 24
        width: 760
        spacing: 8
        Overline {
            text: "Playback"
            icon: "play.rectangle.fill"
            hue: Theme.Violet
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 12
        }
        PlaybackActions {
            actions: root.actions
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
