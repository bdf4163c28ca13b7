#pragma once
// The observable state of one movie player: the position shown, the movie's length, whether it plays, the chosen
// speed and the transcript line being spoken, over one PlayerBackend. It turns the user's requests (seek, skip,
// play or pause, speed) into player calls that stay consistent while seeks are still under way: only the newest
// seek's completion counts (its generation), and while a seek is out the player's time reports are ignored.
//
// Basic usage (the Recording tab, the search preview):
//
//     PlaybackModel* playback = PlaybackModel::load(moviePath, this);   // never fails; opens off the main thread
//     playback->setThemName(name);
//     playback->setLines(lines);
//     playback->seek(pending, true);                                    // e.g. a search hit's position
//     // views: MeetingPlayer { playback: playback } (also RecordingPlayer and the full-screen window)
//     // keys: playback->togglePlay(), playback->skip(±10)
//     playback->stop();                                                 // before letting it go; after stop the
//                                                                       // model no longer follows its player, so
//                                                                       // an owner that plays again makes a new one
//
// Thread rule: main thread only. Properties notify only when their value really changes.
#include "library/TranscriptLine.h"
#include "platform/PlayerBackend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

// The player as the views name it (they hand it to PlayerLayer).
struct PlayerBackendForeign {
    Q_GADGET
    QML_FOREIGN(PlayerBackend)
    QML_NAMED_ELEMENT(PlayerBackend)
    QML_UNCREATABLE("made with its playback model")
};

class PlaybackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view that owns the player")
    Q_PROPERTY(PlayerBackend* player READ player CONSTANT)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // The position in the transcript of the line being spoken, -1 for none.
    Q_PROPERTY(int activeLine READ activeLineIndex NOTIFY activeLineChanged)
    Q_PROPERTY(double rate READ rateValue WRITE setRateValue NOTIFY rateChanged)
    // Whether the view that hosts the player is visible; written and read by the model's owners (no notice).
    Q_PROPERTY(bool playerOnScreen READ playerOnScreen WRITE setPlayerOnScreen)
    // The caption: whether there is one, its line's id, the speaker's name and side, and the line's text.
    Q_PROPERTY(bool hasCaption READ hasCaption NOTIFY captionChanged)
    Q_PROPERTY(QString captionId READ captionId NOTIFY captionChanged)
    Q_PROPERTY(QString captionName READ captionName NOTIFY captionChanged)
    Q_PROPERTY(bool captionMine READ captionMine NOTIFY captionChanged)
    Q_PROPERTY(QString captionText READ captionText NOTIFY captionChanged)

public:
    // One line's start and its position in `lines`.
    struct LineStart {
        double time = 0;
        int index = 0;
        bool operator==(const LineStart&) const = default;
    };
    struct PendingSeek {
        double seconds = 0;
        bool play = false;
    };

    // Wraps `player` and starts following it: its status (also at once), a 0.25 s time report and its rate.
    explicit PlaybackModel(std::unique_ptr<PlayerBackend> player, QObject* parent = nullptr);
    ~PlaybackModel() override;
    // A model over the movie file at `path` (a local file; the caller picks it). The file is opened off the main
    // thread; one that cannot be read gives a model whose movie never becomes ready to play.
    [[nodiscard]] static PlaybackModel* load(const QString& path, QObject* parent = nullptr);

    [[nodiscard]] PlayerBackend* player() const { return m_player.get(); }
    [[nodiscard]] const std::optional<QString>& themName() const { return m_themName; }
    void setThemName(const std::optional<QString>& name);
    [[nodiscard]] double currentTime() const { return m_currentTime; }
    [[nodiscard]] double duration() const { return m_duration; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    [[nodiscard]] std::optional<int> activeLine() const { return m_activeLine; }
    [[nodiscard]] int activeLineIndex() const { return m_activeLine.value_or(-1); }
    [[nodiscard]] const std::vector<TranscriptLine>& lines() const { return m_lines; }
    [[nodiscard]] const std::vector<LineStart>& lineStarts() const { return m_lineStarts; }
    [[nodiscard]] float rate() const { return m_rate; }
    // Stores the speed; while playing the player takes it at once (also when it is the same).
    void setRate(float rate);
    [[nodiscard]] bool playerOnScreen() const { return m_playerOnScreen; }
    void setPlayerOnScreen(bool onScreen) { m_playerOnScreen = onScreen; }
    [[nodiscard]] const std::optional<PendingSeek>& pendingSeek() const { return m_pendingSeek; }
    [[nodiscard]] bool seeking() const { return m_seeking; }
    [[nodiscard]] bool resumeAfterSeek() const { return m_resumeAfterSeek; }
    [[nodiscard]] std::int64_t seekGeneration() const { return m_seekGeneration; }
    // Whether the model still follows its player (false after stop).
    [[nodiscard]] bool observing() const { return m_observer.has_value(); }

    // The transcript: replaces the lines, rebuilds their starts in time order and finds the active line again.
    void setLines(std::vector<TranscriptLine> lines);
    // Moves the shown position to `seconds` at once; the player follows once its movie is ready (only the latest
    // request waits until then), and plays from there when `playAfterSeek`.
    Q_INVOKABLE void seek(double seconds, bool playAfterSeek);
    // The position bar is dragged to `seconds`: the player decodes the picture there ahead of the release's seek
    // and shows it once ready; the shown position stays until that seek (nothing when the movie is not ready).
    Q_INVOKABLE void scrub(double seconds);
    // A relative seek from the latest requested position that keeps the current play-or-pause intent.
    Q_INVOKABLE void skip(double seconds);
    // Pauses when playing; else plays, from the start when the position is at the end.
    Q_INVOKABLE void togglePlay();
    // Pauses and stops following the player for good.
    Q_INVOKABLE void stop();

    // The line to show as a caption now, or none.
    [[nodiscard]] std::optional<TranscriptLine> caption() const;
    [[nodiscard]] bool hasCaption() const { return m_caption.has_value(); }
    [[nodiscard]] QString captionId() const;
    [[nodiscard]] QString captionName() const;
    [[nodiscard]] bool captionMine() const;
    [[nodiscard]] QString captionText() const;

    // The active line for a position, a play state and prepared starts (the model's own rule).
    [[nodiscard]] static std::optional<int> activeLineAt(const std::vector<LineStart>& starts, double time, bool playing);
    // The starts of `lines` sorted by time, equal times by position.
    [[nodiscard]] static std::vector<LineStart> startsOf(const std::vector<TranscriptLine>& lines);

signals:
    void themNameChanged();
    void currentTimeChanged();
    void durationChanged();
    void isPlayingChanged();
    void activeLineChanged();
    void linesChanged();
    void rateChanged();
    void captionChanged();
    // The model is being destroyed: views that show it let go of it now.
    void releasing();

private:
    [[nodiscard]] double rateValue() const { return double(m_rate); }
    void setRateValue(double rate) { setRate(float(rate)); }
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setIsPlaying(bool playing);
    void refreshActiveLine();
    void refreshCaption();
    void statusReported();
    void rateReported();
    void timeReported(double seconds);
    void seekCompleted(std::int64_t generation, double target, bool play, const QElapsedTimer& started, bool finished);

    std::unique_ptr<PlayerBackend> m_player;
    std::optional<QString> m_themName;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    std::optional<int> m_activeLine;
    std::vector<LineStart> m_lineStarts;
    // The time observer's token and the two followed signals of the player; all none after stop.
    std::optional<int> m_observer;
    QMetaObject::Connection m_rateObservation;
    QMetaObject::Connection m_statusObservation;
    std::optional<PendingSeek> m_pendingSeek;
    bool m_seeking = false;
    bool m_resumeAfterSeek = false;
    std::int64_t m_seekGeneration = 0;
    std::vector<TranscriptLine> m_lines;
    float m_rate = 1.0f;
    bool m_playerOnScreen = true;
    // The caption last published (its line), so the time reports notify only when it changes.
    std::optional<TranscriptLine> m_caption;
};
