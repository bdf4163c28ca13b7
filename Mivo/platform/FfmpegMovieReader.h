#pragma once
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Reading movies back with FFmpeg: the tracks with their kind, enabled flag and channels, and one audio track
// decoded and resampled to 16 kHz mono 32-bit float.

struct FfmpegTrackInfo {
    enum class Kind { video, audio, other };
    int streamIndex = 0;
    Kind kind = Kind::other;
    // The track is enabled (players use it); a raw microphone track is stored not enabled.
    bool enabled = true;
    // Audio: channels of the stored format (0 when the format does not say).
    int channels = 0;
    int sampleRate = 0;
    // Codec name ("hevc", "aac") and bit rate in bit/s as stored (0 when unknown).
    QString codec;
    std::int64_t bitRate = 0;
    int width = 0;
    int height = 0;
    // Time of the first and end of the last sample, in seconds of movie time (from the packets).
    double start = 0;
    double end = 0;
    std::int64_t packets = 0;
    // The samples' bytes (from the packets).
    std::int64_t bytes = 0;
    // Video: the presentation times of its key frames in file order, in seconds of movie time (from the packets).
    std::vector<double> keyFrames;
};

struct AVFormatContext;

// Opens a movie for reading and reads its stream information. A fragmented movie that ends in a cut-off fragment
// header (its writing stopped in the middle of one) is opened again without the look through every fragment
// header, and then gives every sample up to the damage. Throws FfmpegError when the file cannot be opened or
// read. The caller closes it with avformat_close_input.
[[nodiscard]] AVFormatContext* ffmpegOpenMovie(const QString& path);

// The movie's tracks in file order. Throws FfmpegError when the file cannot be opened or read.
// `scanPackets` also walks every packet to fill start, end, packets, bytes and keyFrames (slower; for checks and joining).
[[nodiscard]] std::vector<FfmpegTrackInfo> ffmpegMovieTracks(const QString& path, bool scanPackets = false);
// The movie's duration in seconds as its header states it (0 when it states none). Throws FfmpegError.
[[nodiscard]] double ffmpegMovieDuration(const QString& path);

// One top-level box of a movie file ("ftyp", "moov", and a "moof" and an "mdat" for each fragment of a fragmented
// movie). `whole`: the file holds all of it (a file whose writing stopped part-way can end inside a box); `type` is
// empty when the file ends inside the box's header.
struct MovieBox {
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
    bool whole = true;
};
// The file's top-level boxes in file order, up to and with the first one that is not whole (empty when the file
// cannot be read). Reads only the boxes' headers.
[[nodiscard]] std::vector<MovieBox> movieTopLevelBoxes(const QString& path);

// One decoded block: `start` is its presentation time in seconds of movie time (NaN when the file has none).
struct FfmpegDecodedAudio {
    double start = 0;
    std::vector<float> samples;
};

// Decodes one audio track to 16 kHz mono float, block by block in file order.
// Thread rule: one thread at a time.
class FfmpegAudioReader {
public:
    static constexpr int kRate = 16000;
    // Opens `path` and the audio track `streamIndex`. Throws FfmpegError when the file or its decoder cannot open.
    FfmpegAudioReader(const QString& path, int streamIndex);
    ~FfmpegAudioReader();
    FfmpegAudioReader(const FfmpegAudioReader&) = delete;
    FfmpegAudioReader& operator=(const FfmpegAudioReader&) = delete;

    // The next block, or nothing at the end of the track or after a failure (see `failed`).
    [[nodiscard]] std::optional<FfmpegDecodedAudio> next();
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] const QString& error() const { return m_error; }
    // Stops reading; `next` gives nothing afterwards.
    void cancel();
    [[nodiscard]] bool reading() const { return !m_done; }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    bool m_failed = false;
    bool m_done = false;
    QString m_error;
};
