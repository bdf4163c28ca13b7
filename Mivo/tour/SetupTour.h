#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <map>
#include <optional>

#include "tour/TourStops.h"
#include "whiteboard/WhiteboardState.h"

class UserDefaults;

// Where the beats find a target on the stage: its rectangle in the notch screen's coordinates (y downwards); none
// while it does not show. The layer window is the stage while it shows.
class TourStage {
public:
    virtual ~TourStage() = default;
    [[nodiscard]] virtual std::optional<QRectF> locate(const TourTarget& target) const = 0;
};

// The one state of the setup tour, made with the application model and kept for the life of the process. Views
// read its properties; the tour's actions (TourDriver) and the layer window write them. The stop survives a
// relaunch under the user-defaults key "tour.stop" (its number; removed when the tour shows no stop).
//
// Thread rule: main thread only.
class SetupTour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    // The stop shown, as its number; -1 for the start card or no tour.
    Q_PROPERTY(int stopNumber READ stopNumber NOTIFY stopChanged)
    Q_PROPERTY(QString result READ result NOTIFY practiceChanged)
    Q_PROPERTY(bool practiced READ practicedHere NOTIFY practiceChanged)
    Q_PROPERTY(int visit READ visit NOTIFY visitChanged)
    Q_PROPERTY(double callProgress READ callProgress NOTIFY callProgressChanged)
    // How long the dash takes to glide to `callProgress` (0: it jumps there).
    Q_PROPERTY(double progressGlide READ progressGlide NOTIFY callProgressChanged)
    Q_PROPERTY(bool callPaused READ callPaused NOTIFY callPausedChanged)
    Q_PROPERTY(bool cardWaiting READ cardWaiting NOTIFY cardWaitingChanged)
    Q_PROPERTY(bool dims READ dims NOTIFY layerChanged)
    Q_PROPERTY(bool usesFallback READ usesFallback NOTIFY layerChanged)
    Q_PROPERTY(bool hasHole READ hasHole NOTIFY layerChanged)
    Q_PROPERTY(QRectF hole READ holeRect NOTIFY layerChanged)
    Q_PROPERTY(bool hasCardAnchor READ hasCardAnchor NOTIFY layerChanged)
    Q_PROPERTY(QRectF cardAnchor READ cardAnchorRect NOTIFY layerChanged)
    Q_PROPERTY(bool replayOnly READ replayOnly NOTIFY replayOnlyChanged)
    Q_PROPERTY(QString beatLine READ beatLineText NOTIFY stageChanged)
    Q_PROPERTY(bool hasBeatLine READ hasBeatLine NOTIFY stageChanged)
    Q_PROPERTY(QPointF cursorPoint READ cursorPointValue NOTIFY stageChanged)
    Q_PROPERTY(bool cursorShown READ cursorShown NOTIFY stageChanged)
    Q_PROPERTY(int cursorPresses READ cursorPresses NOTIFY stageChanged)
    Q_PROPERTY(QStringList keycaps READ keycapList NOTIFY stageChanged)
    Q_PROPERTY(QVariantList inkStrokes READ inkStrokes NOTIFY inkChanged)
    // What the stop's card shows of the stop: its texts, chapter, place in the chapter and practice keys.
    Q_PROPERTY(QString stopTitle READ stopTitle NOTIFY stopChanged)
    Q_PROPERTY(QString stopLine READ stopLine NOTIFY stopChanged)
    // The chapter's count and the last stop follow the tray as well as the stop (the tray's stop is visited only
    // where a tray host shows the item).
    Q_PROPERTY(QString chapterLabel READ chapterLabel NOTIFY chapterChanged)
    Q_PROPERTY(int chapterIndex READ chapterIndex NOTIFY stopChanged)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY chapterChanged)
    Q_PROPERTY(bool callStop READ callStop NOTIFY stopChanged)
    Q_PROPERTY(bool lastStop READ lastStop NOTIFY chapterChanged)
    // One list of key caps a practice key ([["Alt", "C"], ["Alt", "S"]]).
    Q_PROPERTY(QVariantList practiceCaps READ practiceCaps NOTIFY stopChanged)
public:
    explicit SetupTour(UserDefaults* defaults = nullptr, QObject* parent = nullptr);

    static inline const QString stopKey = QStringLiteral("tour.stop");

    [[nodiscard]] std::optional<TourStop> stop() const { return m_stop; }
    // Stores the stop every time (also when unchanged), except in preview mode.
    void setStop(std::optional<TourStop> stop);
    [[nodiscard]] int stopNumber() const { return m_stop ? int(*m_stop) : -1; }

    [[nodiscard]] const QSet<int>& practiced() const { return m_practiced; }
    [[nodiscard]] bool isPracticed(TourStop stop) const { return m_practiced.contains(int(stop)); }
    [[nodiscard]] bool practicedHere() const { return m_stop && isPracticed(*m_stop); }
    void markPracticed(TourStop stop, const QString& result);
    [[nodiscard]] const std::optional<QString>& resultLine() const { return m_result; }
    [[nodiscard]] QString result() const { return m_result.value_or(QString()); }
    void clearPractice();

    [[nodiscard]] int visit() const { return m_visit; }
    int nextVisit();

    [[nodiscard]] double callProgress() const { return m_callProgress; }
    [[nodiscard]] double progressGlide() const { return m_progressGlide; }
    void setCallProgress(double progress, double glideSeconds = 0);
    [[nodiscard]] bool callPaused() const { return m_callPaused; }
    void setCallPaused(bool paused);
    [[nodiscard]] bool cardWaiting() const { return m_cardWaiting; }
    void setCardWaiting(bool waiting);

    // The layer's hole and the card's anchor, in the layer's coordinates; a change under half a point is none.
    [[nodiscard]] const std::optional<QRectF>& hole() const { return m_hole; }
    [[nodiscard]] bool hasHole() const { return m_hole.has_value(); }
    [[nodiscard]] QRectF holeRect() const { return m_hole.value_or(QRectF()); }
    void setHole(const std::optional<QRectF>& hole);
    [[nodiscard]] const std::optional<QRectF>& cardAnchor() const { return m_cardAnchor; }
    void setCardAnchor(const std::optional<QRectF>& anchor);
    [[nodiscard]] bool hasCardAnchor() const { return m_cardAnchor.has_value(); }
    [[nodiscard]] QRectF cardAnchorRect() const { return m_cardAnchor.value_or(QRectF()); }
    [[nodiscard]] bool dims() const { return m_dims; }
    void setDims(bool dims);
    [[nodiscard]] bool usesFallback() const { return m_usesFallback; }
    void setUsesFallback(bool fallback);

    [[nodiscard]] bool replayOnly() const { return m_replayOnly; }
    void setReplayOnly(bool replay);

    // The stage: the pretend call's line, pointer, key caps and ink.
    [[nodiscard]] const std::optional<QString>& beatLine() const { return m_beatLine; }
    [[nodiscard]] QString beatLineText() const { return m_beatLine.value_or(QString()); }
    [[nodiscard]] bool hasBeatLine() const { return m_beatLine.has_value(); }
    void setBeatLine(const std::optional<QString>& line);
    [[nodiscard]] const std::optional<QPointF>& cursorPoint() const { return m_cursorPoint; }
    [[nodiscard]] QPointF cursorPointValue() const { return m_cursorPoint.value_or(QPointF()); }
    void setCursorPoint(const std::optional<QPointF>& point);
    [[nodiscard]] bool cursorShown() const { return m_cursorShown; }
    void setCursorShown(bool shown);
    [[nodiscard]] int cursorPresses() const { return m_cursorPresses; }
    void press();
    [[nodiscard]] const std::optional<QStringList>& keycaps() const { return m_keycaps; }
    [[nodiscard]] QStringList keycapList() const { return m_keycaps.value_or(QStringList()); }
    void setKeycaps(const std::optional<QStringList>& caps);
    [[nodiscard]] const QList<WhiteboardState::Stroke>& ink() const { return m_ink; }
    [[nodiscard]] const QList<double>& inkDrawn() const { return m_inkDrawn; }
    void setInk(const QList<WhiteboardState::Stroke>& ink);
    void setInkDrawn(int index, double fraction);

    [[nodiscard]] QString stopTitle() const { return m_stop ? Tour::title(*m_stop) : QString(); }
    [[nodiscard]] QString stopLine() const { return m_stop ? Tour::line(*m_stop) : QString(); }
    // "Before the call · 2 of 4".
    [[nodiscard]] QString chapterLabel() const;
    [[nodiscard]] int chapterIndex() const { return m_stop ? Tour::number(*m_stop) - 1 : 0; }
    // The stops of the chapter the tour visits, and the stop shown should it be one it skips (a stop restored or
    // reached before the tray went).
    [[nodiscard]] int chapterCount() const;
    [[nodiscard]] bool callStop() const { return m_stop && Tour::isCallStop(*m_stop); }
    // No stop the tour visits comes after this one: its card says "Done".
    [[nodiscard]] bool lastStop() const;
    [[nodiscard]] QVariantList practiceCaps() const;
    // Each stroke as {points: [x, y, …] (stage points), color, width, marker, drawn}.
    [[nodiscard]] QVariantList inkStrokes() const;

    // Loads the stored stop (a number outside 0 … 11, or no number, is the start card); clears the practice.
    void restore();
    // Back to the start of a tour; keeps the entry counter, the replay flag and the bookkeeping below.
    void reset();
    // Takes everything off the stage; the press counter keeps its count.
    void clearStage();

    // Bookkeeping no view reads.
    double callElapsed = 0;
    double callSeconds = 0;
    std::optional<TourStop> pendingStop;
    bool hasPending = false;
    QDateTime autoAdvancedAt; // invalid: never
    // The stage the beats play on; set by the layer window while it shows, none otherwise (no target is found).
    const TourStage* stage = nullptr;
    std::optional<QRectF> cardFrame;

signals:
    void stopChanged();
    void chapterChanged();
    void practiceChanged();
    void visitChanged();
    void callProgressChanged();
    void callPausedChanged();
    void cardWaitingChanged();
    void layerChanged();
    void replayOnlyChanged();
    void stageChanged();
    void inkChanged();

private:
    UserDefaults* m_defaults;
    std::optional<TourStop> m_stop;
    QSet<int> m_practiced;
    std::optional<QString> m_result;
    int m_visit = 0;
    double m_callProgress = 0;
    double m_progressGlide = 0;
    bool m_callPaused = false;
    bool m_cardWaiting = false;
    std::optional<QRectF> m_hole;
    std::optional<QRectF> m_cardAnchor;
    bool m_dims = true;
    bool m_usesFallback = false;
    bool m_replayOnly = false;
    std::optional<QString> m_beatLine;
    std::optional<QPointF> m_cursorPoint;
    bool m_cursorShown = false;
    int m_cursorPresses = 0;
    std::optional<QStringList> m_keycaps;
    QList<WhiteboardState::Stroke> m_ink;
    QList<double> m_inkDrawn;
};
