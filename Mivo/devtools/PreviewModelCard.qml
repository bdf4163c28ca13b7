import QtQuick
import Mivo.Ui
import Mivo.Window

// A Home card about the on-device models ("transcript-choice" or "getting-started"), padded 30 points in a
// frame 860 points wide on the page background.
Rectangle {
    id: root
    required property WindowModel model
    required property string card
    width: 860
    height: holder.implicitHeight + 60
    color: Env.colors.bg
    Column {
        id: holder
        x: 30
        y: 30
        width: root.width - 60
        TranscriptChoiceCard { visible: root.card === "transcript-choice"; width: holder.width; model: root.model }
        GettingStartedCard { visible: root.card === "getting-started"; width: holder.width; model: root.model }
    }
}
