#pragma once
// The pictures a movie's picture track shows when played from the start: what a seek's landing is checked against.
#include "platform/FfmpegPlayerTracks.h"

#include <vector>

// Every picture of `file`'s picture track `stream` as playing from the start hands them out.
inline std::vector<ffmpegplayer::VideoTrack::Frame> playedPictures(const QString& file, int stream)
{
    std::vector<ffmpegplayer::VideoTrack::Frame> played;
    ffmpegplayer::VideoTrack playing(file, stream, 1920);
    while (auto picture = playing.next())
        played.push_back(*picture);
    return played;
}
