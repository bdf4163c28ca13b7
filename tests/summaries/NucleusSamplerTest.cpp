// The linear-time nucleus sampler against the plain definition: a stable descending sort of the vocabulary, the
// shortest prefix whose probability reaches top-p, then a draw at the temperature from that prefix. The kept set
// must be the same token for token, and the choice frequencies must match the definition's probabilities (and
// llama.cpp's own top-p, temperature and draw chain, which the engine used before).
#include "summaries/NucleusSampler.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <llama.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// The kept set by the definition, ids ascending.
std::vector<int> sortedNucleus(const std::vector<float>& logits, float topP)
{
    std::vector<int> order;
    for (int i = 0; i < int(logits.size()); ++i) {
        if (std::isfinite(logits[size_t(i)]))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return logits[size_t(a)] > logits[size_t(b)]; });
    const float top = logits[size_t(order.front())];
    double total = 0;
    for (int i : order)
        total += std::exp(double(logits[size_t(i)]) - top);
    size_t keep = order.size();
    if (topP > 0 && topP < 1) {
        double running = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            running += std::exp(double(logits[size_t(order[k])]) - top) / total;
            if (running >= topP) {
                keep = k + 1;
                break;
            }
        }
    }
    std::vector<int> kept(order.begin(), order.begin() + long(keep));
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Each token's probability of being chosen, by the definition.
std::vector<double> chosenProbabilities(const std::vector<float>& logits, float topP, float temperature)
{
    std::vector<double> p(logits.size(), 0.0);
    const std::vector<int> kept = sortedNucleus(logits, topP);
    if (temperature <= 0) {
        int best = kept.front();
        for (int i : kept)
            best = logits[size_t(i)] > logits[size_t(best)] ? i : best;
        p[size_t(best)] = 1;
        return p;
    }
    double top = kNegInf, total = 0;
    for (int i : kept)
        top = std::max(top, double(logits[size_t(i)]));
    for (int i : kept)
        total += p[size_t(i)] = std::exp((logits[size_t(i)] - top) / temperature);
    for (double& x : p)
        x /= total;
    return p;
}

struct Case {
    std::string name;
    std::vector<float> logits;
    float topP;
    float temperature;
};

std::vector<float> normal(int count, float spread, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> d(0.0f, spread);
    std::vector<float> v(static_cast<size_t>(count));
    for (float& x : v)
        x = d(random);
    return v;
}

// Small vocabularies: every probability is large enough to measure.
std::vector<Case> smallCases()
{
    return {
        {"one dominant token", {9.0f, 1.0f, 0.5f, 0.0f, -1.0f}, 0.9f, 0.2f},
        {"flat: every token equal", std::vector<float>(8, 0.25f), 0.9f, 0.2f},
        {"ties at the edge keep the lower ids", {2.0f, 1.0f, 1.0f, 1.0f, 1.0f, -3.0f}, 0.6f, 1.0f},
        {"top-p 1 keeps every token", {1.0f, 0.8f, 0.2f, -0.5f, -2.0f}, 1.0f, 0.7f},
        // At temperature 1 the nucleus holds three tokens; at 0.2 the first alone would reach 0.9. The cut is
        // made before the temperature, so all three stay possible.
        {"cut before the temperature", {1.0f, 0.4f, 0.2f, -3.0f, -4.0f, -5.0f}, 0.9f, 0.2f},
        {"hot: temperature above 1", {1.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.5f}, 0.8f, 1.6f},
        {"impossible tokens never chosen", {kNegInf, 0.3f, std::nanf(""), 0.1f, 0.0f, kNegInf}, 0.95f, 0.5f},
        // Every kind of impossible logit inside each group of four and eight tokens and in the tail.
        {"infinite and NaN logits among many",
         {0.2f, -kNegInf, 0.5f, std::nanf(""), kNegInf, 1.0f, -kNegInf, 0.1f, std::nanf(""), 0.7f, -0.4f, -kNegInf, 0.3f},
         0.9f, 0.7f},
        {"temperature 0: the most likely, lower id first", {0.5f, 3.0f, 3.0f, -1.0f}, 0.9f, 0.0f},
    };
}

} // namespace

TEST(NucleusSamplerTest, KeepsExactlyTheSortedNucleus)
{
    std::vector<Case> cases = smallCases();
    // Vocabularies of a real model's size: the first binning, and edges dense enough to be refined again.
    cases.push_back({"flat random weights, 151,936 tokens", normal(151936, 0.6f, 1), 0.9f, 0.2f});
    cases.push_back({"peaked, 151,936 tokens", normal(151936, 4.0f, 2), 0.9f, 0.2f});
    cases.push_back({"half the mass, 151,936 tokens", normal(151936, 1.5f, 3), 0.5f, 0.2f});
    std::vector<float> clustered = normal(151936, 1.0f, 4);
    for (size_t i = 0; i < clustered.size(); i += 2)
        clustered[i] = std::round(clustered[i] * 8) / 8; // many equal logits inside the edge bins
    cases.push_back({"clusters of equal logits, 151,936 tokens", clustered, 0.7f, 0.2f});
    std::vector<float> oneHigh(151936, -2.0f);
    oneHigh[77777] = 20.0f;
    cases.push_back({"one token with all the mass, 151,936 tokens", oneHigh, 0.9f, 0.2f});
    cases.push_back({"all equal, 151,936 tokens", std::vector<float>(151936, 1.0f), 0.3f, 0.2f});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NucleusSampler sampler({.temperature = c.temperature, .topP = c.topP, .seed = 1});
        const std::vector<int> kept = sampler.nucleus(c.logits.data(), int(c.logits.size()));
        const std::vector<int> expected = sortedNucleus(c.logits, c.topP);
        EXPECT_EQ(kept.size(), expected.size());
        EXPECT_TRUE(kept == expected);
    }
}

TEST(NucleusSamplerTest, ChoosesWithTheDefinitionsFrequenciesAsLlamaCppsChainDoes)
{
    constexpr int kDraws = 40000;
    for (const Case& c : smallCases()) {
        SCOPED_TRACE(c.name);
        const int n = int(c.logits.size());
        const std::vector<double> expected = chosenProbabilities(c.logits, c.topP, c.temperature);

        NucleusSampler sampler({.temperature = c.temperature, .topP = c.topP, .seed = 42});
        std::vector<int> ours(size_t(n), 0);
        for (int d = 0; d < kDraws; ++d)
            ++ours[size_t(sampler.sample(c.logits.data(), n))];

        // llama.cpp's chain on the same logits, where it is defined alike: it has no notion of NaN, and it keeps
        // any of the tokens tied at the edge of the nucleus (its sort is not stable).
        const std::vector<int> kept = sortedNucleus(c.logits, c.topP);
        float lowestKept = std::numeric_limits<float>::infinity(), highestDropped = kNegInf;
        for (int i = 0; i < n; ++i) {
            if (std::binary_search(kept.begin(), kept.end(), i))
                lowestKept = std::min(lowestKept, c.logits[size_t(i)]);
            else if (!std::isnan(c.logits[size_t(i)]))
                highestDropped = std::max(highestDropped, c.logits[size_t(i)]);
        }
        const bool llamaComparable = lowestKept > highestDropped &&
                                     std::none_of(c.logits.begin(), c.logits.end(), [](float x) { return std::isnan(x); });
        std::vector<int> theirs(size_t(n), 0);
        if (llamaComparable) {
            llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
            llama_sampler_chain_add(chain, llama_sampler_init_top_p(c.topP, 1));
            llama_sampler_chain_add(chain, llama_sampler_init_temp(c.temperature));
            llama_sampler_chain_add(chain, llama_sampler_init_dist(42));
            std::vector<llama_token_data> data(static_cast<size_t>(n));
            for (int d = 0; d < kDraws; ++d) {
                for (int i = 0; i < n; ++i)
                    data[size_t(i)] = {i, c.logits[size_t(i)], 0.0f};
                llama_token_data_array array{data.data(), size_t(n), -1, false};
                llama_sampler_apply(chain, &array);
                ++theirs[size_t(array.data[array.selected].id)];
            }
            llama_sampler_free(chain);
        }

        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("token " + std::to_string(i));
            const double p = expected[size_t(i)];
            // Five standard deviations of a binomial count, and never zero: an impossible token is never drawn.
            const double slack = 5 * std::sqrt(p * (1 - p) / kDraws) + 1e-9;
            EXPECT_NEAR(double(ours[size_t(i)]) / kDraws, p, slack);
            if (llamaComparable && c.temperature > 0)
                EXPECT_NEAR(double(theirs[size_t(i)]) / kDraws, p, slack);
        }
    }
}

TEST(NucleusSamplerTest, TheSameSeedGivesTheSameChoices)
{
    const std::vector<float> logits = normal(151936, 0.6f, 9);
    NucleusSampler a({.temperature = 0.2f, .topP = 0.9f, .seed = 5});
    NucleusSampler b({.temperature = 0.2f, .topP = 0.9f, .seed = 5});
    NucleusSampler other({.temperature = 0.2f, .topP = 0.9f, .seed = 6});
    int same = 0, differ = 0;
    for (int d = 0; d < 50; ++d) {
        const int x = a.sample(logits.data(), int(logits.size()));
        same += x == b.sample(logits.data(), int(logits.size()));
        differ += x != other.sample(logits.data(), int(logits.size()));
    }
    EXPECT_EQ(same, 50);
    EXPECT_GT(differ, 40); // a flat nucleus of about a hundred thousand tokens: another seed rarely agrees
}
