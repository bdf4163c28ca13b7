import QtQuick
import Mivo.Ui
import Mivo.Window

// While no speech model can write transcripts: the card that asks which one to get, Whisper first.
SoftCard {
    id: root
    required property WindowModel model
    radius: 14
    padding: 20
    Column {
        width: root.width - 40
        spacing: 14
        Row {
            width: parent.width
            spacing: 12
            IconBadge { symbol: "waveform"; hue: Theme.Amber; size: 34 }
            Column {
                width: parent.width - 34 - 12
                spacing: 3
                Text { text: "Your calls won't be written down yet"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
                Text {
                    width: parent.width
                    text: "Choose a speech model. It runs on " + DesktopText.thisComputer + ", and never downloads during a call."
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
        }
        ModelList { width: parent.width; windowModel: root.model; rows: root.model.transcriptChoices }
    }
}
