#pragma once
#include "platform/MovieSamples.h"
#include <QString>
#include <memory>
#include <optional>

// The platform's writer of one movie file: four inputs (video and three audio tracks) fed in real time.
// The real one is FfmpegMovieFile; tests use FakeMovieFile, which records what it was given.
//
// Thread rule: one thread at a time calls it (the capture's sample queue for appends, the caller of finish or
// cancel otherwise); `status`, `errorDescription` and `isReadyForMoreMediaData` may be read from any thread.

enum class MovieFileStatus { writing, completed, failed, cancelled };

// Encoding of a take's movie. The defaults are the take layout: HEVC video at 30 fps with a key frame every 30
// frames (every 15 while the picture moves), and at least one a second of movie time whatever the frame rate, P
// frames only; AAC 48 kHz call audio
// (stereo, 128 kbit/s), cleaned microphone (mono, 96 kbit/s) and raw microphone (mono, 64 kbit/s, stored as a
// track that is not enabled).
struct MovieFileSettings {
    int width = 0;
    int height = 0;
    std::int64_t videoBitRate = 4'000'000;
    int frameRate = 30;
    int keyFrameInterval = 30;
    // A group of pictures that carry many bytes (a moving picture, such as a shared video) ends after this many
    // frames instead; 0: never sooner. Such pictures are also the slow ones to decode, and a seek decodes every
    // picture from the key frame before its target, so shorter groups keep its longest seeks short: half a second
    // at 30 fps, so a seek that may land up to a third of a second early decodes at most 6 pictures. They spend the
    // bit rate whatever the spacing, so their file grows by a few per cent at most, and their quality stays; a
    // still or scrolling screen's pictures carry few bytes and keep the long groups (there, each key frame more
    // would cost its whole size).
    int busyKeyFrameInterval = 15;
    // A picture carries many bytes from this share of the bit rate's bytes per frame on (a moving picture's take
    // nearly all of it, a still or scrolling screen's a few hundredths); a group ends sooner when three in four of
    // the latest 16 pictures out of the encoder do.
    double busyShareOfBitRate = 0.25;
    // Pictures between two referenced ones that nothing refers to (B frames): a seek decodes only the referenced
    // pictures on its way to the target, about a quarter of them at 3, and the file of a still screen is half the
    // size; but the encoder takes about a sixth more of the machine during a call, so a take has none.
    int bFrames = 0;
    // Longest movie time from one key frame to the next: a screen grab that slows down (a loaded machine) still
    // gets a key frame, and so a fragment, at least this often.
    MediaTime keyFrameSpacing = kNanosPerSecond;
    // A ceiling on the picture's bit rate, as a multiple of videoBitRate (0: none), over a buffer of
    // videoRateBufferSeconds of videoBitRate that starts videoRateBufferStart full. The encoder aims at the average
    // bit rate, but corrects its overspend by ever less as a take goes on, so a picture that grows busier (a shared
    // video, a camera picture) pulls it over, and it does not come back; the ceiling binds only then. Its buffer
    // holds two seconds and starts well filled, so the key frames of a still or scrolling screen (each many times
    // an ordinary picture) pass untouched and those takes come out as they did without it; a buffer of one second,
    // or one starting half full, squeezes them (a still screen's take loses 2 dB). The ceiling is kept a little
    // above the average: at the average itself the encoder becomes a constant-rate one, which fills the whole rate
    // on a still screen, at more encoding work and no better a picture. A take of T seconds thus stays under
    // ceiling × T + 1.4 seconds of the bit rate.
    double videoRateCeiling = 1.0;
    double videoRateBufferSeconds = 2;
    double videoRateBufferStart = 0.7;
    // x265 speed preset: fast enough to encode screen frames in real time.
    QString videoPreset = QStringLiteral("ultrafast");
    // Further x265 parameters ("key=value:key=value").
    QString videoEncoderParams = QStringLiteral("log-level=error");
    // Frames waiting for the encoder before the video input reports itself not ready: 0.5 s at 30 fps, enough to
    // ride out a busy moment of the machine without dropping (held as 4:2:0, 1.5 bytes a pixel).
    int videoQueueLimit = 15;
    // Audio blocks waiting for the encoder before an audio input reports itself not ready (about 20 s of 10 ms
    // blocks on three tracks).
    int audioQueueLimit = 2000;
    // Write the file as a fragmented movie (a fragment per key frame), so that a file whose writing stops part-way
    // still plays up to its last complete fragment, and what is written reaches the disk a fragment at a time.
    bool fragmented = true;
    // Store the raw microphone track. A take without a working echo canceller has no raw microphone apart from
    // the microphone itself, and leaves it out: the movie then has video, call audio and microphone only.
    bool rawMicrophone = true;
};

class MovieFile {
public:
    virtual ~MovieFile() = default;

    [[nodiscard]] virtual MovieFileStatus status() const = 0;
    // The failure behind status failed, when there is one.
    [[nodiscard]] virtual std::optional<QString> errorDescription() const = 0;

    // Movie time 0 is `sourceTime`: every later sample is written at (its pts − sourceTime). Called once, before the
    // first append.
    virtual void startSession(MediaTime sourceTime) = 0;
    // Whether the track's input takes more data now (an encoder that is behind says no; nothing waits).
    [[nodiscard]] virtual bool isReadyForMoreMediaData(MovieTrack track) const = 0;
    // Hands a sample to the track's input (its data is copied); false when the input refuses it.
    virtual bool appendVideo(const MovieVideoFrame& frame) = 0;
    virtual bool appendAudio(MovieTrack track, const MovieAudioSamples& samples) = 0;

    // No more samples on any track.
    virtual void markInputsFinished() = 0;
    // Encodes what is pending and closes the file; blocks until the status is completed or failed.
    virtual void finishWriting() = 0;
    // Abandons the file: pending samples are thrown away and the file it created is removed (a file that has since
    // taken its name, such as another writer's, is left alone).
    virtual void cancelWriting() = 0;
};
