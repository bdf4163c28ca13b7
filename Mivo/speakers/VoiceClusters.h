#pragma once
// Our own diarisation runner, without trained models: speech found by the speech chunker's adaptive level gate,
// features of 25 ms frames every 10 ms (log-mel cepstra after the stretch's own noise is taken off each band, and
// an autocorrelation pitch) summarised over short overlapping windows (the cepstra's means and spreads, the spread
// of their deltas, the median pitch) from the window's clearest speech frames, each feature scaled to zero mean
// and unit spread over the clear windows, the clear windows clustered by cosine distance with average linkage and
// refined by nearest means (cut at the number of speakers asked for, or at the count with the best silhouette),
// the other windows given the nearest cluster, and each cluster's speech merged back into segments. A speaker's centroid is the mean of
// its windows' scaled vectors at unit length, so it is relative to the voices of its stretch of the call; stored
// voiceprints are these vectors, which mean nothing to other programs.
//
// Thread rule: one call at a time per object; any thread.
#include "speakers/SpeakerFinder.h"

#include <vector>

class VoiceClusters final : public SpeakerFinder::Runner {
public:
    struct Options {
        int workers = 1;
        double windowSeconds = 1.5;   // one feature window
        double hopSeconds = 0.5;      // between window starts
        double leastSpeech = 0.5;     // seconds of gated speech a window needs to count
        double threshold = 0.1;       // least mean silhouette for more than one speaker
        int mostSpeakers = 8;
        double leastShare = 0.04;     // a cluster with less of the speech joins its nearest cluster
        double clearShare = 0.6;      // the loudest share of the speech frames that summarise the windows
    };

    VoiceClusters() : VoiceClusters(Options{}) {}
    explicit VoiceClusters(Options options) : m_options(options) {}

    [[nodiscard]] SpeakerFinder::Diarisation diarise(const std::vector<float>& samples, std::optional<int> speakers) override;

    // The 10 ms frames the chunker's gate counts as speech.
    [[nodiscard]] static std::vector<bool> speechFrames(const std::vector<float>& samples);
    // Mel band energies of each 10 ms frame (frame i covers samples 160·i … 160·i + 400).
    static constexpr int kBands = 40;
    [[nodiscard]] static std::vector<std::vector<float>> bandEnergies(const std::vector<float>& samples);
    // The steady noise in each band: the mean of the frames that are not speech, or of the quietest tenth of all
    // frames when nearly everything is speech.
    [[nodiscard]] static std::vector<float> noiseOf(const std::vector<std::vector<float>>& energies,
                                                    const std::vector<bool>& speech);
    // Cepstral coefficients 1…kCepstra of each frame, from its band energies with `noise` taken off (each band
    // kept above a small part of its noise, so that a band drowned in noise reads as steady, not as -inf).
    static constexpr int kCepstra = 36;
    [[nodiscard]] static std::vector<std::vector<float>> cepstraOf(const std::vector<std::vector<float>>& energies,
                                                                   const std::vector<float>& noise);

private:
    Options m_options;
};
