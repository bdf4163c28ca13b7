#pragma once
// The platform's player of one movie file: its status, length and position, playing at a rate, pausing, a
// periodic time report, seeks with tolerances and a completion, and the picture to show. The real one is
// FfmpegPlayer (FFmpeg decoding, the sound server for the audio); tests use FakePlayerBackend.
//
// Basic usage (recordings/PlaybackModel.cpp):
//
//     auto player = FfmpegPlayer::open(path);          // opens off the main thread; status() is loading
//     connect(player.get(), &PlayerBackend::statusChanged, ...);   // ready (duration known) or failed
//     auto tick = player->addPeriodicTimeObserver(0.25, [](double seconds) { ... });
//     player->seek(90, 0.33, 0, [](bool finished) { ... });
//     player->play(1.5);                                // rate() is 1.5 and rateChanged is emitted
//     player->removeTimeObserver(tick);
//
// Thread rule: main thread only. Every signal and callback arrives on the main thread, never from inside the call
// that caused it (a seek's completion comes on a later turn of the event loop), and none arrives once the player
// is destroyed.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

class PlayerBackend : public QObject {
    Q_OBJECT
public:
    enum class Status {
        // The file is being opened; seeks are not possible yet.
        loading,
        // The movie plays and seeks; `duration` is known.
        ready,
        // The file could not be opened or read (see `error`); the player never becomes ready.
        failed,
    };
    Q_ENUM(Status)

    using QObject::QObject;
    ~PlayerBackend() override = default;

    [[nodiscard]] virtual Status status() const = 0;
    // Why the player failed, one sentence for people; empty unless status is failed.
    [[nodiscard]] virtual QString error() const = 0;
    // The movie's length in seconds; 0 until ready, and when the file states no length.
    [[nodiscard]] virtual double duration() const = 0;
    // The position being shown, in seconds of movie time.
    [[nodiscard]] virtual double currentTime() const = 0;
    // The playing rate: 0 while paused, else the speed (1 is normal). At the end of the movie it falls to 0.
    [[nodiscard]] virtual float rate() const = 0;

    // Plays from the current position at `rate` (above 0) at once; a player that is not ready yet remembers the
    // rate and plays once it is.
    virtual void play(float rate) = 0;
    virtual void pause() = 0;
    // Moves to `seconds`, landing anywhere from `toleranceBefore` before it to `toleranceAfter` after it.
    // `completion` runs once: true when the player landed there, false when a later seek or cancelPendingSeeks
    // replaced it or the player could not seek (not ready, a read error). Playing goes on from there when the
    // player was playing.
    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter,
                      std::function<void(bool finished)> completion) = 0;
    // Every seek still under way completes with false.
    virtual void cancelPendingSeeks() = 0;
    // The position bar is dragged to `seconds`: the picture there (or up to `toleranceBefore` before it) is
    // decoded ahead of the seek the release makes and shown once ready, so that seek lands on work already done.
    // Nothing completes; a seek asked for since wins over it. Playing holds still until the next seek, and
    // playing asked for with no seek in between goes on from the position the drag began at.
    virtual void scrub(double seconds, double toleranceBefore) = 0;

    // Calls `report` with the position every `interval` seconds of playing, and once whenever playing starts or
    // stops. The answer identifies the observer for removeTimeObserver.
    virtual int addPeriodicTimeObserver(double interval, std::function<void(double seconds)> report) = 0;
    virtual void removeTimeObserver(int token) = 0;

    // The picture at the current position (a null image before the first one and for a movie without video).
    [[nodiscard]] virtual QImage frame() const = 0;

signals:
    void statusChanged();
    void rateChanged();
    // `frame()` is another picture.
    void frameChanged();
};
