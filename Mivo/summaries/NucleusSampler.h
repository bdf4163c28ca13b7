#pragma once
// Chooses the next token from a model's logits by nucleus (top-p) sampling at a temperature, in time linear in
// the vocabulary: the kept set is the smallest set of most likely tokens whose probability (at temperature 1)
// reaches `topP`, ranked by logit with the lower token id first among equal logits; the token is then drawn from
// the kept tokens' probabilities at `temperature`. That is the distribution of a full descending sort followed by
// a cumulative cut, without the sort: the tokens are binned by logit, the bin where the mass reaches `topP` is
// refined the same way, and only a few dozen tokens at the very edge are ever sorted.
//
// Usage:
//     NucleusSampler sampler({.temperature = 0.2f, .topP = 0.9f, .seed = 42});
//     int token = sampler.sample(logits, vocabularySize);
//
// Thread rule: one sampler per generation, used by one thread at a time (it keeps scratch buffers and its
// random generator).
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class NucleusSampler {
public:
    struct Options {
        float temperature = 0.2f; // <= 0: the most likely token (lowest id among equals)
        float topP = 0.9f;        // <= 0 or >= 1: off, every token is kept
        std::optional<uint32_t> seed; // none: a new random seed
    };
    explicit NucleusSampler(Options options);

    // The chosen token id in [0, count). `logits` holds `count` values; NaN and -inf count as impossible.
    int sample(const float* logits, int count);
    // The ids of the kept set, ascending (for tests and diagnostics).
    [[nodiscard]] std::vector<int> nucleus(const float* logits, int count);

private:
    // Marks the kept tokens in m_weight (their temperature-1 weights; every other entry 0) and returns the
    // largest logit.
    float keep(const float* logits, int count);
    // Among the tokens in `candidates` (ascending ids), keeps the top-ranked ones until their weight reaches
    // `need`; clears the rest.
    void keepTop(const float* logits, std::vector<int>& candidates, double need);

    Options m_options;
    std::mt19937 m_random;
    std::vector<float> m_weight;
    std::vector<int> m_edge;
    std::vector<int32_t> m_bin; // each token's bin in the first pass
};
