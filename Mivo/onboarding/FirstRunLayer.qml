import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The first-run cards over the application: the appearance card, then the all-set card, over a dimmed window.
// Return or Enter without modifiers presses the card's main button; Tab and Shift+Tab go round the card's own
// controls, never the page behind the dim.
Item {
    id: root
    required property FirstRun run
    visible: run !== null && run.showsCards
    focus: visible
    onVisibleChanged: if (visible) forceActiveFocus()
    Component.onCompleted: if (visible) forceActiveFocus()

    Keys.onPressed: (event) => {
        if ((event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) || event.modifiers & ~Qt.KeypadModifier)
            return
        event.accepted = true
        if (root.run.step === 4)
            root.run.goFirstRun(root.run.step + 1)
        else if (root.run.step === 6 && cards.item)
            (cards.item as AllSetCard).finish()
    }

    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.34 }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }
    // One binding of both: a card is made for the step as it stands, never for the step before it while the
    // layer comes on screen (the all-set card starts the downloads as it is made). Each card is read from its file.
    Loader {
        id: cards
        anchors.centerIn: parent
        readonly property string file: !root.visible ? "" : root.run.step === 4 ? "qrc:/qt/qml/Mivo/Onboarding/AppearanceCard.qml"
                                                                                : "qrc:/qt/qml/Mivo/Onboarding/AllSetCard.qml"
        function show() {
            if (String(source) === cards.file)
                return
            if (cards.file.length === 0)
                source = ""
            else if (cards.file === "qrc:/qt/qml/Mivo/Onboarding/AppearanceCard.qml")
                setSource(cards.file, {run: Qt.binding(() => root.run)})
            else
                setSource(cards.file, {run: Qt.binding(() => root.run), compact: Qt.binding(() => root.height < 660)})
        }
        onFileChanged: show()
        Component.onCompleted: show()
    }
    FocusKeeper { within: root; holds: () => root.visible }
}
