#pragma once
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "island/IslandState.h"
#include "library/TranscriptLine.h"
#include "services/AppSettings.h"
#include "services/Navigation.h"
#include "tour/SetupTour.h"
#include "tour/TourWindows.h"
#include "whiteboard/WhiteboardState.h"

class Meeting;
class SearchHost;
class WhiteboardFiler;

// What one run of a call stop keeps between its beats and the demos they start. Made fresh for every run.
struct CallScratch {
    std::optional<QUuid> notice;
    bool opened = false;
    std::optional<QRectF> crop;
    QList<WhiteboardState::Stroke> ink;
    std::optional<double> linesFrom;
    std::optional<QRectF> content;
    // The document's first page, and the page with the ink drawn on it (the picture that flies into the notch).
    QImage page;
    QImage flight;
};

// The tour's actions: moving between stops, showing a stop's place, practising keys, finishing and replaying, and
// the pretend call of the three call stops, whose beats run on a clock of its own (the shared time source, polled
// every 33 ms) that holds while paused, during a detected call or while the capture is busy.
//
// The driver is handed the services it changes outside the tour: the navigation (the place of each stop and the
// practice search), the settings (the first run's step, the tour's offer), the island (the pretend call, its
// notices and the teleprompter's roll), the search host (the library holding the sample, its transcript, the
// search and whether a call runs), the windows of the demonstrations and the whiteboard's filer (the drawing filed
// into the sample). What only the application can do, it asks by its signals, which the application model connects.
//
// Thread rule: main thread only.
class TourDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
public:
    struct Services {
        Navigation& navigation;
        AppSettings& settings;
        IslandState& island;
        SearchHost& search;
        TourWindows& windows;
        // Files the drawing into the sample once (a file of its name there already counts); none: nothing is filed.
        WhiteboardFiler* filer = nullptr;
        // The folder of the sample's files the files stop opens; none: the Sample folder beside the program.
        std::optional<QString> sampleFolder;
    };

    TourDriver(SetupTour& tour, Services services, QObject* parent = nullptr);
    ~TourDriver() override;

    [[nodiscard]] SetupTour& tour() const { return m_tour; }
    [[nodiscard]] IslandState& island() const { return m_services.island; }
    [[nodiscard]] TourWindows& windows() const { return m_services.windows; }

    // The stored first-run step (3 is the tour).
    [[nodiscard]] int firstRunStep() const;
    // A real call is detected, or the capture is busy: the pretend call's clock holds and the layer steps aside.
    [[nodiscard]] bool held() const;
    // The sample meeting exists, made now when missing (sampleMade then).
    bool ensureSample();
    // Puts the main window where a stop needs it; closes a search the tour opened first.
    void showPlace(TourPlace place);
    // Home's offer of the tour; set only on a change.
    void setOffered(bool offered);
    // The tour's search: "budget" in the open panel over Home; closed again (and the query cleared) when the tour
    // moves on.
    void openSearch();
    void closeSearch();
    // The lines the island's notes panel shows during the pretend call; none: not shown.
    [[nodiscard]] const std::optional<std::vector<TranscriptLine>>& transcript() const
    {
        return m_services.island.tourTranscript();
    }
    void setTranscript(const std::optional<std::vector<TranscriptLine>>& lines);
    // The files stop's end: the drawing over the proposal put away (flying into the notch unless less motion is
    // asked for) and filed into the sample; the card says so once it is among the sample's files.
    void saveDrawing(CallScratch& scratch);

    // Moves to a stop (none: the start card). The card leaves first; the stop arrives 130 ms later.
    Q_INVOKABLE void goTo(int stopNumber);
    void go(std::optional<TourStop> stop);
    // Return (byKey) or the card's button.
    Q_INVOKABLE void next(bool byKey = false);
    Q_INVOKABLE void back();
    void autoNext(TourStop from);
    void tried(TourStop stop, TourKey key);
    // The practice key a key press is, when the current stop asks for it.
    [[nodiscard]] std::optional<TourKey> wantedPracticeKey(int key, Qt::KeyboardModifiers modifiers) const;
    // Hands a key press to the tour: a practice key wanted at the current stop. True when it was one.
    bool practiceKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    Q_INVOKABLE void pauseToggle();
    Q_INVOKABLE void skipCall();
    void stepAside();
    Q_INVOKABLE void finish(bool skipped);
    Q_INVOKABLE void replay();
    void endCall();

    // The pretend call.
    void playCallStop(TourStop stop);
    void runProgress();
    [[nodiscard]] static double callLength(TourStop stop);
    struct Beat {
        double at;
        std::function<void()> run;
    };
    [[nodiscard]] std::vector<Beat> callBeats(TourStop stop, const std::shared_ptr<CallScratch>& scratch);
    // How many of `count` transcript lines show `elapsed` seconds into the call when they appear from `from`:
    // the first at `from`, then one every 1.05 s; none before `from`.
    [[nodiscard]] static int revealedLines(double elapsed, double from, int count);

    // The pointer and the ink the beats play on the stage.
    void cursorTo(const TourTarget& target, std::optional<QSizeF> from);
    void cursorPress();
    void cursorHide();
    void drawInk(const QList<WhiteboardState::Stroke>& strokes);

    // "Screen sharing shows the island on this desktop.": what the script stop says of sharing.
    [[nodiscard]] static QString sharingLine();
    // The flight's picture: the page with the ink drawn on it, at twice its size.
    static void prepareFlight(CallScratch& scratch);

signals:
    // The first run moves to a stored step number.
    void firstRunStepWanted(int step);
    // A replay starts (the step is stored right after) and ends (completing onboarding again).
    void replayStarted();
    void replayFinished();
    // The sample meeting was made now (the recordings list reloads).
    void sampleMade();
    // The teleprompter's roll key: the roll starts, pauses or resumes.
    void prompterRollWanted();

private:
    [[nodiscard]] Meeting* sample();
    void callShow(IslandState::Panel panel, bool expanded);
    void endDemos();
    void openProposal(CallScratch& scratch);
    void arrive(std::optional<TourStop> stop, int visit);
    [[nodiscard]] std::optional<TourStop> current() const;
    void line(const std::optional<QString>& text);
    void tick();

    SetupTour& m_tour;
    Services m_services;
    bool m_searchOpen = false;
    struct Run;
    std::unique_ptr<Run> m_run;
    int m_shownLines = 0;
};
