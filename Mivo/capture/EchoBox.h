#pragma once
#include "capture/MovieWriterBoxes.h"
#include "platform/MovieSamples.h"
#include <memory>
#include <vector>

// A block of audio the sample queue owns: interleaved 32-bit float, `ptsNs` the host-clock time of its first frame.
struct CapturedAudio {
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
    MediaTime ptsNs = 0;
    [[nodiscard]] int frames() const { return channels > 0 ? int(samples.size()) / channels : 0; }
    // A view for the movie writer.
    [[nodiscard]] MovieAudioSamples view() const { return {samples.data(), frames(), channels, rate, ptsNs}; }
};

// What the sample handler needs of the live echo remover: the call audio as the far end, and the microphone
// cleaned of it. The canceller itself is built with echo removal; this is the seam it plugs into.
// Thread rule: called only on the sample queue.
class LiveEchoCanceller {
public:
    virtual ~LiveEchoCanceller() = default;
    // Far-end signal: the call audio as received.
    virtual void heard(const MovieAudioSamples& call) = 0;
    // Near-end signal: the microphone as received. Returns zero or more cleaned blocks, in order, each stamped with
    // its own time: they go to the movie's mic track and to the audio feed.
    [[nodiscard]] virtual std::vector<CapturedAudio> cleaned(const MovieAudioSamples& mic) = 0;
    // Whether the cleaned microphone can differ from the microphone as captured. Only then does the movie keep
    // the captured one as a separate raw-microphone track: a redo reads that track as "echo not removed yet".
    [[nodiscard]] virtual bool removesEcho() const { return true; }
};

// Holds the take's live echo remover, when one could be made.
// Thread rule: any thread (see LockedBox).
class EchoBox : public LockedBox<LiveEchoCanceller> {
public:
    [[nodiscard]] std::shared_ptr<LiveEchoCanceller> echo() const { return get(); }
};
