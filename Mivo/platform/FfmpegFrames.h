#pragma once
// Still frames of a movie with FFmpeg: its duration and the picture shown at a time, upright (the track's
// display rotation applied) and scaled to fit a box.
//
// Thread rule: one object per thread; the functions hold no shared state.
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class FfmpegFrames {
public:
    // Opens the movie's best video track. Throws FfmpegError when the file or its decoder cannot open, or the
    // movie has no video track.
    explicit FfmpegFrames(const QString& path);
    ~FfmpegFrames();
    FfmpegFrames(const FfmpegFrames&) = delete;
    FfmpegFrames& operator=(const FfmpegFrames&) = delete;

    // The movie's duration in seconds (the container's, else the video track's); NaN when neither says.
    [[nodiscard]] double duration() const;

    struct Frame {
        QImage image;
        double seconds = 0; // the frame's own presentation time
    };
    // The first frame shown at or after `seconds` (the last frame when the movie ends before), fitted into
    // `box` keeping its aspect. Throws FfmpegError when no frame can be decoded.
    [[nodiscard]] Frame frame(double seconds, QSize box);
    // The next frame in presentation order from the start of the movie (or from where `frame` left the reader),
    // fitted into `box`; nothing after the last one. Throws FfmpegError when a frame cannot be decoded.
    [[nodiscard]] std::optional<Frame> next(QSize box);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
