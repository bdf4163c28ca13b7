import QtQuick
import Mivo.Ui
import Mivo.Window
import Mivo.SearchUi
import Mivo.Tour

// The Home page: the greeting and the line about the next 24 hours, the header actions, then the search field,
// the speech-model choice, the Google card, the models still to get, the invitations, the next meeting's card, the upcoming meetings and the recent recordings;
// each block only when it has something to show.
Page {
    id: root
    required property WindowModel model
    title: model.greeting
    subtitle: model.statusText
    trailing: HomeActions { model: root.model; availableWidth: root.trailingRoom }

    // The index is brought up to date while the page is on screen.
    HomeSearch {
        appModel: root.model.appModel
        shown: root.visible && root.Window.window !== null && root.Window.visibility !== Window.Hidden
               && root.Window.visibility !== Window.Minimized
    }
    SearchHero { width: parent.width; host: root.model.appModel ? root.model.appModel.searchHost : null; visible: host !== null }
    // While the setup tour runs, the set-up cards, the tour's offer and the invitations stand aside.
    readonly property bool touring: root.model.appModel ? root.model.appModel.isTouring : false
    TranscriptChoiceCard { visible: !root.touring && root.model.transcriptChoices.count > 0; width: parent.width; model: root.model }
    SetupCard { id: setupCard; visible: !root.touring && setupCard.card.shown; width: parent.width; appModel: root.model.appModel }
    GoogleConnectCard { visible: !root.touring && root.model.showGoogleCard; width: parent.width; model: root.model }
    GettingStartedCard { visible: !root.touring && root.model.gettingStarted.count > 0; width: parent.width; model: root.model }
    TourOfferRow {
        visible: !root.touring && root.model.appModel !== null && root.model.appModel.tourOffered
        width: parent.width
        onStart: root.model.appModel.replayTour()
        onDismiss: root.model.appModel.dismissTourOffer()
    }
    // The lists are empty at launch (the calendar and the library load after the first frame): they are made once
    // they have something to show, so the first frame does not wait for them. Each is made from its file as its
    // Loader comes on: at creation, before the Loader completes, like a component of its own.
    Loader {
        readonly property bool wanted: !root.touring && root.model.invitations.count > 0
        active: wanted
        visible: active
        width: parent.width
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Window/InvitationsSection.qml", {model: Qt.binding(() => root.model)})
    }
    Loader {
        readonly property bool wanted: root.model.upNext.present
        active: wanted
        visible: active
        width: parent.width
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Window/UpNextCard.qml", {model: Qt.binding(() => root.model)})
    }
    Loader {
        readonly property bool wanted: root.model.upcoming.count > 0
        active: wanted
        visible: active
        width: parent.width
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Window/UpcomingList.qml", {model: Qt.binding(() => root.model)})
    }
    // The recent recordings come last, often below the fold: made once their place comes into view.
    Loader {
        readonly property bool wanted: root.model.recent.count > 0 && recentGate.reached
        active: wanted
        visible: active
        width: parent.width
        onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Window/RecentRecordings.qml", {model: Qt.binding(() => root.model)})
    }
    InViewGate { id: recentGate; wanted: root.model.recent.count > 0; onlyInView: !Env.unscrolled }
}
