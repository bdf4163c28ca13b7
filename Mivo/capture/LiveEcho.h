#pragma once
#include "capture/EchoBox.h"
#include "capture/EchoRemover.h"

#include <deque>
#include <memory>

class WhisperSamples;

// The live echo remover of a take: the capture's audio blocks (any rate and channel count) converted to 48 kHz
// mono for an EchoRemover, the call audio as its far end, and the microphone handed back cleaned in pieces that
// carry the times of the samples they came from. One converter per direction, rebuilt when a block's format
// changes.
//
// The two record streams reach the sample queue in blocks of their own sizes and at their own moments (a busy
// machine delivers several at once), so their order of arrival says little about which call audio belongs to
// which microphone sound. The canceller, though, must get the two ends in a fixed relation, or it keeps learning a
// room that moves. So each end runs on a timeline of its own samples, counted, and set against the host clock the
// streams are stamped on; each 10 ms of microphone goes to the remover right after the 10 ms of call audio of the
// same moment, one chunk each way, as a file would feed it. The stamps wander by some milliseconds from block to
// block, so a timeline follows them only on average (a clock that drifts), or at once when they jump by more
// than kStampGap (a gap: silence in the call audio; audio heard twice: left out). A microphone chunk waits for its
// call audio at most kFarWait; after that, or with no call audio at all, the far end is silence. The cleaned
// pieces keep the microphone's own stamps.
//
// Thread rule: the capture's sample queue only (see LiveEchoCanceller).
class LiveEcho final : public LiveEchoCanceller {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChunk = kRate / 100;
    // How long a microphone chunk waits for the call audio stamped at its time.
    static constexpr MediaTime kFarWait = 200'000'000;
    // A stamp this far from its timeline moves the timeline at once.
    static constexpr MediaTime kStampGap = 50'000'000;
    // Call audio kept ahead of the microphone at most (the microphone stopped, or is late).
    static constexpr MediaTime kFarKept = 2 * kNanosPerSecond;

    // Nothing when the canceller cannot be built.
    [[nodiscard]] static std::shared_ptr<LiveEcho> make();
    [[nodiscard]] static std::shared_ptr<LiveEcho> make(EchoRemover::Options options);
    ~LiveEcho() override;

    void heard(const MovieAudioSamples& call) override;
    [[nodiscard]] std::vector<CapturedAudio> cleaned(const MovieAudioSamples& mic) override;

    [[nodiscard]] const EchoRemover& remover() const { return *m_remover; }
    // Call audio on the timeline not yet handed to the remover, in samples.
    [[nodiscard]] std::size_t waitingCall() const { return m_far.size(); }
    // Microphone samples waiting for their call audio, before the remover's own hold.
    [[nodiscard]] std::size_t waitingMic() const { return m_micChunks.size() * kChunk + m_micPartialCount; }

private:
    explicit LiveEcho(std::unique_ptr<EchoRemover> remover);
    // The block as 48 kHz mono through the direction's converter; nothing when it cannot be converted.
    [[nodiscard]] std::optional<std::vector<float>> convert(const MovieAudioSamples& block, std::unique_ptr<WhisperSamples>& slot);
    // The call audio stamped from `at` on, one chunk long; silence where there is none.
    [[nodiscard]] std::vector<float> farAt(MediaTime at);
    // Drops call audio stamped before `at`, and any more than kFarKept behind the newest.
    void dropFarBefore(MediaTime at);
    [[nodiscard]] MediaTime farEnd() const { return m_farLine.time(); }

public:
    // A stream's timeline: its samples counted from an anchor on the host clock. Exposed for its tests.
    struct Timeline {
        bool anchored = false;
        MediaTime anchor = 0;
        std::int64_t count = 0; // samples placed since the anchor
        double wander = 0;      // the stamps' distance from the timeline, on average, in nanoseconds
        // Places a block of `samples` stamped `pts`: how many samples the timeline moved forward first (a gap,
        // negative when it moved back). `restarted` tells that it was set at `pts` anew.
        std::int64_t place(MediaTime pts, std::int64_t samples, bool& restarted);
        [[nodiscard]] MediaTime time() const;
    };

private:
    struct MicPart {
        std::vector<float> samples;
        double start = 0; // seconds: the stamp of its first sample
    };
    struct MicChunk {
        std::vector<MicPart> parts; // kChunk samples in all
        MediaTime at = 0;           // on the microphone's timeline
    };

    std::unique_ptr<EchoRemover> m_remover;
    std::unique_ptr<WhisperSamples> m_callConverter;
    std::unique_ptr<WhisperSamples> m_micConverter;
    // The call audio from timeline index m_farFirst on.
    Timeline m_farLine;
    std::int64_t m_farFirst = 0;
    std::deque<float> m_far;
    // Whole chunks of the microphone waiting for their call audio, and the chunk being filled.
    Timeline m_micLine;
    std::deque<MicChunk> m_micChunks;
    MicChunk m_micPartial;
    std::size_t m_micPartialCount = 0;
};
