import QtQuick
import Mivo.Prompter

// The workspace's Notes tab: the meeting's notes in the editor; the selection can be sent to the teleprompter.
ScriptTab {
    notes: true
    headerTop: 14
    sideMargin: 44
    placeholder: "Notes for this meeting \u2014 agenda, things to remember, what was agreed.\n\nSelect any words to highlight, attach a link or file, or send them to the teleprompter."
}
