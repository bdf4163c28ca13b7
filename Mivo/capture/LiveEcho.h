#pragma once
#include "capture/EchoBox.h"
#include "capture/EchoRemover.h"

#include <memory>

class WhisperSamples;

// The live echo remover of a take: the capture's audio blocks (any rate and channel count) converted to 48 kHz
// mono for an EchoRemover, the call audio as its far end, and the microphone handed back cleaned in pieces that
// carry the times of the samples they came from. One converter per direction, rebuilt when a block's format
// changes.
//
// Thread rule: the capture's sample queue only (see LiveEchoCanceller).
class LiveEcho final : public LiveEchoCanceller {
public:
    static constexpr int kRate = 48000;

    // Nothing when the canceller cannot be built.
    [[nodiscard]] static std::shared_ptr<LiveEcho> make();
    [[nodiscard]] static std::shared_ptr<LiveEcho> make(EchoRemover::Options options);
    ~LiveEcho() override;

    void heard(const MovieAudioSamples& call) override;
    [[nodiscard]] std::vector<CapturedAudio> cleaned(const MovieAudioSamples& mic) override;

    [[nodiscard]] const EchoRemover& remover() const { return *m_remover; }

private:
    explicit LiveEcho(std::unique_ptr<EchoRemover> remover);
    // The block as 48 kHz mono through the direction's converter; nothing when it cannot be converted.
    [[nodiscard]] std::optional<std::vector<float>> convert(const MovieAudioSamples& block, std::unique_ptr<WhisperSamples>& slot);

    std::unique_ptr<EchoRemover> m_remover;
    std::unique_ptr<WhisperSamples> m_callConverter;
    std::unique_ptr<WhisperSamples> m_micConverter;
};
