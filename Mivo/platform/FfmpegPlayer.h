#pragma once
// The real movie player: FFmpeg decodes the picture and the enabled audio tracks (for a take: the call audio and
// the cleaned microphone; the raw microphone is stored as a track that is not enabled and is left out), the
// sound is mixed into one stereo signal and played through the sound server (PulsePlayback), and the picture
// keeps to the sound: the position is what the loudspeaker has played. Speeds other than 1 keep the pitch
// (FFmpeg's atempo). Without a sound server, or for a movie without sound, the picture keeps to the clock alone.
//
// The picture is decoded on one thread and the sound on another, each reading the file through its own handle;
// the main thread only hands out the decoded pictures at their time. Opening happens on the picture's thread,
// so `open` returns at once with the status loading.
//
// Thread rule: main thread only (see PlayerBackend); its own two threads never touch it.
#include "platform/FfmpegPlayerTracks.h"
#include "platform/PlayerBackend.h"

#include <memory>

class FfmpegPlayer final : public PlayerBackend {
    Q_OBJECT
public:
    struct Options {
        // The sink to play to; empty: the sound server's default output.
        QString sink;
        // Play no sound at all (the picture keeps to the clock).
        bool sound = true;
        // Pictures wider than this are scaled down as they are decoded, keeping their proportions.
        int maxFrameWidth = 1920;
    };

    [[nodiscard]] static std::unique_ptr<FfmpegPlayer> open(const QString& path);
    [[nodiscard]] static std::unique_ptr<FfmpegPlayer> open(const QString& path, const Options& options);
    ~FfmpegPlayer() override;

    [[nodiscard]] Status status() const override;
    [[nodiscard]] QString error() const override;
    [[nodiscard]] double duration() const override;
    [[nodiscard]] double currentTime() const override;
    [[nodiscard]] float rate() const override;
    void play(float rate) override;
    void pause() override;
    void seek(double seconds, double toleranceBefore, double toleranceAfter,
              std::function<void(bool finished)> completion) override;
    void cancelPendingSeeks() override;
    void scrub(double seconds, double toleranceBefore) override;
    int addPeriodicTimeObserver(double interval, std::function<void(double seconds)> report) override;
    void removeTimeObserver(int token) override;
    [[nodiscard]] QImage frame() const override;

    // Whether the sound plays through the server (false without one, or for a movie without sound).
    [[nodiscard]] bool playsSound() const;

    // Where the latest landed seek's time went: the picture track's own account, the wait from the order to the
    // picture thread taking it up, and from its landing to the main thread handing it out.
    struct SeekTimes {
        ffmpegplayer::SeekAccount track;
        double wakeMs = 0;
        double handBackMs = 0;
    };
    [[nodiscard]] SeekTimes lastSeekTimes() const;

    struct State;

private:
    FfmpegPlayer(const QString& path, const Options& options);
    std::unique_ptr<State> m_state;
};
