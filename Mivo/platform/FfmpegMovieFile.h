#pragma once
#include "platform/MovieFile.h"
#include <stdexcept>

// A failure reported by the FFmpeg libraries; `what()` is FFmpeg's own description.
class FfmpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a QuickTime movie with FFmpeg: libx265 HEVC video (BGRA frames converted to 4:2:0 with libyuv, scaled with
// swscale when a frame has another size than the movie), native
// AAC audio (resampled with swresample to the track's rate and channels), the "mov" muxer.
// Appends convert a frame (or copy the audio) and return; encoding and muxing run on one worker thread of the file.
// Every audio track runs on the movie's time from the first frame to the end, silent where it had no sound, and a
// picture that stops while the sound goes on has its last frame held, so the file is written a fragment about every
// second whatever stops: what is not yet on the disk stays a few seconds at most.
class FfmpegMovieFile final : public MovieFile {
public:
    // Opens the file and writes its header: the returned file is writing.
    // Throws FfmpegError when FFmpeg cannot create the file or its encoders, and MivoError
    // "Couldn't start the recording file: <description>" when writing cannot start.
    [[nodiscard]] static std::unique_ptr<FfmpegMovieFile> create(const QString& path, const MovieFileSettings& settings);
    ~FfmpegMovieFile() override;
    // The x265 parameters the video is encoded with (also given to the ffmpeg command line of the benches).
    [[nodiscard]] static QString x265Params(const MovieFileSettings& settings);

    [[nodiscard]] MovieFileStatus status() const override;
    [[nodiscard]] std::optional<QString> errorDescription() const override;
    void startSession(MediaTime sourceTime) override;
    [[nodiscard]] bool isReadyForMoreMediaData(MovieTrack track) const override;
    bool appendVideo(const MovieVideoFrame& frame) override;
    bool appendAudio(MovieTrack track, const MovieAudioSamples& samples) override;
    void markInputsFinished() override;
    void finishWriting() override;
    void cancelWriting() override;

    struct State;

private:
    explicit FfmpegMovieFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
