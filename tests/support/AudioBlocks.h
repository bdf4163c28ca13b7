#pragma once
// Decoded 16 kHz blocks queued at chosen starts and handed out in order, as a track's decoder hands them over.
#include "transcription/RecordingTracks.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

struct AudioBlocks {
    std::deque<FfmpegDecodedAudio> blocks;

    AudioBlocks& add(double start, std::vector<float> samples)
    {
        blocks.push_back({start, std::move(samples)});
        return *this;
    }
    // Hands out the queued blocks one by one, then nothing; reads this queue, so it must outlive the source.
    TranscriptRedo::BlockSource source()
    {
        return [this]() -> std::optional<FfmpegDecodedAudio> {
            if (blocks.empty())
                return std::nullopt;
            auto block = std::move(blocks.front());
            blocks.pop_front();
            return block;
        };
    }
};
