import QtQuick
import Mivo.Ui
import Mivo.Window

// The card of the next meeting on Home: how soon it is (accent, amber within five minutes, red while it runs),
// its title, times and platform, who comes and the talking points; a click opens its page.
RaisedCard {
    id: root
    required property WindowModel model
    readonly property NextMeetingCard m: model.upNext
    readonly property color urgency: m.urgency === "red" ? Env.colors.red : m.urgency === "amber" ? Env.colors.amber : Env.colors.accent
    radius: 16
    padding: 20

    TapHandler { onTapped: root.model.run("upNext") }
    // Where the setup tour points at the card.
    property string tourAnchor: "upNext"
    Column {
        id: body
        width: root.width - 40
        spacing: 12
        Row {
            spacing: 6
            Rectangle { width: 6; height: 6; radius: 3; color: root.urgency; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !!root.m.running; text: "Happening now"; textFormat: Text.PlainText; font: Theme.captionStrong; color: root.urgency }
            Text { visible: !root.m.running; text: "Up next"; textFormat: Text.PlainText; font: Theme.captionStrong; color: Env.colors.muted }
            Text { textFormat: Text.PlainText; visible: !root.m.running; text: "\u00B7"; font: Theme.caption; color: Env.colors.muted2 }
            Text { visible: !root.m.running; text: root.m.relative || ""; textFormat: Text.PlainText; font: Theme.captionStrong; color: root.urgency }
            StatusPill { visible: !!root.m.isNew; text: "New"; kind: StatusKind.Ready; filled: true }
            StatusPill { visible: !!root.m.recording; text: "Recording"; kind: StatusKind.Live; filled: true }
        }
        // The title, then the "Sample" pill on its first line for the tour's pretend event.
        Row {
            width: parent.width
            spacing: 8
            Text {
                id: titleText
                width: Math.min(implicitWidth, parent.width - (samplePill.visible ? samplePill.width + parent.spacing : 0))
                text: root.m.title || ""
                textFormat: Text.PlainText
                font: Theme.cardTitle
                color: Env.colors.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            SamplePill {
                id: samplePill
                objectName: "upNextSamplePill"
                visible: !!root.m.sample
                // Its label's baseline (about 13 points down the 18-point capsule) on the title's first line's.
                y: Math.max(0, titleText.baselineOffset - 13)
            }
        }
        Row {
            spacing: 10
            Text { anchors.verticalCenter: parent.verticalCenter; text: root.m.timeLine || ""; textFormat: Text.PlainText; font: Theme.callout; color: Env.colors.muted }
            PlatformTag { anchors.verticalCenter: parent.verticalCenter; name: root.m.platform || "" }
        }
        Rectangle { width: parent.width; height: 1; color: Env.colors.line }
        Row {
            width: parent.width
            spacing: 24
            Column {
                spacing: 4
                Text { textFormat: Text.PlainText; text: "With"; font: Theme.caption; color: Env.colors.muted }
                Row {
                    spacing: 8
                    AvatarStack { faces: root.m.faces || []; size: 22; max: 4 }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: root.m.withLine || ""; textFormat: Text.PlainText; font: Theme.bodyStrong; color: Env.colors.ink }
                }
            }
            Column {
                spacing: 4
                Text { textFormat: Text.PlainText; text: "Talking points"; font: Theme.caption; color: Env.colors.muted }
                Text {
                    text: root.m.pointsLine || ""
                    textFormat: Text.PlainText
                    font: Theme.bodyStrong
                    color: root.m.hasPoints ? Env.colors.ink : Env.colors.muted
                    height: 22
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        Row {
            spacing: 8
            SecondaryButton { text: "Add talking points, files, links"; symbol: "plus"; onClicked: root.model.run("upNext") }
            PrimaryButton { visible: !!root.m.joinable; text: "Join"; symbol: "video.fill"; onClicked: root.model.joinNext(root.m.id) }
        }
    }
}
