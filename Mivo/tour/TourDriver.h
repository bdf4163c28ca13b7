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
#include "tour/SetupTour.h"
#include "whiteboard/WhiteboardState.h"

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
// The driver owns no part of the application: everything it changes outside the tour goes through `Host`, which
// the application model fills. A hook left empty does nothing (and a question left empty answers no).
//
// Thread rule: main thread only.
class TourDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
public:
    struct Host {
        // The sample meeting exists, made now when missing (and the recordings list reloaded).
        std::function<bool()> ensureSample;
        // Puts the main window where a stop needs it; closes a search the tour opened first.
        std::function<void(TourPlace)> showPlace;
        // The stored first-run step; moves it; completes onboarding (the end of a replay).
        std::function<int()> firstRunStep;
        std::function<void(int)> goFirstRun;
        std::function<void()> completeOnboarding;
        // A replay: the first run goes back to the tour step for a user who has finished it.
        std::function<void()> startReplay;
        std::function<void(bool)> setTourOffered;
        std::function<void()> openTourSearch;
        std::function<void()> haptic;

        // The pretend call on the island.
        std::function<bool()> callOn;
        std::function<void(IslandState::Panel, bool expanded)> callShow;
        std::function<void()> callEnd;
        // A real call is detected, or the capture is busy: the pretend call's clock holds.
        std::function<bool()> held;
        std::function<bool()> prompterRolling;
        std::function<bool()> prompterPaused;
        std::function<bool()> islandExpanded;
        std::function<void()> togglePrompterRoll;
        // The lines the island's notes panel shows during the pretend call; none: not shown.
        std::function<void(const std::optional<std::vector<TranscriptLine>>&)> setTourTranscript;
        std::function<std::vector<TranscriptLine>()> sampleTranscript;
        std::function<QUuid()> showJoinNotice;
        std::function<void(const QUuid&)> dismissNotice;

        // The files stop's demos and their putting away (the whiteboard demo, the document window, the flight
        // into the notch and the notch's catch).
        std::function<bool()> demosShowing;
        std::function<void()> endDemos;
        std::function<void(CallScratch&)> openProposal;
        std::function<void(CallScratch&)> prepareFlight;
        std::function<void()> prepareWhiteboardDemo;
        std::function<void()> showWhiteboardDemo;
        std::function<void(CallScratch&, std::function<void(const std::optional<QString>&)> line)> saveDrawing;
    };

    TourDriver(SetupTour& tour, Host host, QObject* parent = nullptr);
    ~TourDriver() override;

    [[nodiscard]] SetupTour& tour() const { return m_tour; }
    [[nodiscard]] Host& host() { return m_host; }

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

private:
    void arrive(std::optional<TourStop> stop, int visit);
    [[nodiscard]] std::optional<TourStop> current() const;
    void line(const std::optional<QString>& text);
    void tick();

    SetupTour& m_tour;
    Host m_host;
    struct Run;
    std::unique_ptr<Run> m_run;
    int m_shownLines = 0;
};
