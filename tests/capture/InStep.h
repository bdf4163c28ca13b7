#pragma once
// The check that a recorded movie's sound is in step with its picture, for the tests of real takes.
#include "capture/ClickSync.h"
#include "platform/FfmpegMovieReader.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Every audio track of the movie sounds from the picture's first frame (within 50 ms) to its last at least, with
// no hole of more than 50 ms: a track that starts late or leaves a hole at a seam is played out of step with the
// picture from there on. (Sound may go on a little after the last frame: the frame stays on screen.)
// `only`: the stream index of the one audio track to check; every audio track when none.
inline void expectSoundSpansThePicture(const QString& movie, const std::vector<FfmpegTrackInfo>& tracks,
                                       std::optional<int> only = std::nullopt)
{
    ASSERT_FALSE(tracks.empty());
    const FfmpegTrackInfo& picture = tracks[0];
    for (const FfmpegTrackInfo& track : tracks) {
        if (track.kind != FfmpegTrackInfo::Kind::audio || (only && track.streamIndex != *only))
            continue;
        const auto sound = clicksync::soundSpan(movie, track.streamIndex);
        EXPECT_NEAR(sound.start, picture.start, 0.05) << "track " << track.streamIndex;
        EXPECT_GE(sound.end, picture.end - 0.05) << "track " << track.streamIndex;
        EXPECT_LE(sound.longestHole, 0.05) << "track " << track.streamIndex;
    }
}
