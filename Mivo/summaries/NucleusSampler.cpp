#include "summaries/NucleusSampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <numeric>

#if defined(__x86_64__)
// glibc's vector exponential (libmvec), four lanes; it picks its best form for the processor itself.
extern "C" __m128 _ZGVbN4v_expf(__m128);
#endif

namespace {

constexpr int kBins = 4096;    // first pass: bins over the whole logit range
constexpr int kSubBins = 64;   // each refinement of the edge bin
constexpr size_t kSortAtMost = 48; // an edge this small is sorted outright

bool possible(float logit) { return std::isfinite(logit); }

// Every weight to the power K, in place.
template <int K>
void raise(float* weight, int count)
{
    for (int i = 0; i < count; ++i) {
        const float base = weight[i];
        float w = base;
        for (int k = 1; k < K; ++k)
            w *= base;
        weight[i] = w;
    }
}

// Equal logits rank the lower id first: the order of a stable descending sort of the vocabulary.
bool ranksAbove(const float* logits, int a, int b)
{
    return logits[a] > logits[b] || (logits[a] == logits[b] && a < b);
}

// The first bin, walking from the most likely, where the running mass reaches `need`, and the mass above it.
// Falls back to the last bin with tokens when rounding keeps the sum just short of `need`.
template <size_t N>
std::pair<int, double> edgeBin(const std::array<double, N>& mass, const std::array<int, N>& count, double need)
{
    double above = 0;
    int last = 0;
    for (int b = 0; b < int(N); ++b) {
        if (count[size_t(b)] == 0)
            continue;
        if (above + mass[size_t(b)] >= need)
            return {b, above};
        above += mass[size_t(b)];
        last = b;
    }
    return {last, above - mass[size_t(last)]};
}

} // namespace

NucleusSampler::NucleusSampler(Options options)
    : m_options(options), m_random(options.seed.value_or(std::random_device{}()))
{
}

float NucleusSampler::keep(const float* logits, int count)
{
    m_weight.resize(size_t(count));
    // The range of the logits. NaN fails every comparison and drops out here; an infinite end takes the careful
    // loop, which leaves out every non-finite value.
    float top = -std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
    {
        float tops[4] = {top, top, top, top}, bottoms[4] = {bottom, bottom, bottom, bottom};
        int i = 0;
#if defined(__x86_64__)
        {
            // max(x, t) is t when x is NaN, as the comparisons below; two of each run side by side.
            __m128 t0 = _mm_set1_ps(top), t1 = t0, b0 = _mm_set1_ps(bottom), b1 = b0;
            for (; i + 8 <= count; i += 8) {
                const __m128 x0 = _mm_loadu_ps(logits + i);
                const __m128 x1 = _mm_loadu_ps(logits + i + 4);
                t0 = _mm_max_ps(x0, t0);
                t1 = _mm_max_ps(x1, t1);
                b0 = _mm_min_ps(x0, b0);
                b1 = _mm_min_ps(x1, b1);
            }
            _mm_storeu_ps(tops, _mm_max_ps(t0, t1));
            _mm_storeu_ps(bottoms, _mm_min_ps(b0, b1));
        }
#endif
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) {
                const float x = logits[i + k];
                tops[k] = x > tops[k] ? x : tops[k];
                bottoms[k] = x < bottoms[k] ? x : bottoms[k];
            }
        }
        for (; i < count; ++i) {
            tops[0] = logits[i] > tops[0] ? logits[i] : tops[0];
            bottoms[0] = logits[i] < bottoms[0] ? logits[i] : bottoms[0];
        }
        top = std::max(std::max(tops[0], tops[1]), std::max(tops[2], tops[3]));
        bottom = std::min(std::min(bottoms[0], bottoms[1]), std::min(bottoms[2], bottoms[3]));
    }
    if (!possible(top) || !possible(bottom)) {
        top = -std::numeric_limits<float>::infinity();
        bottom = std::numeric_limits<float>::infinity();
        for (int i = 0; i < count; ++i) {
            if (possible(logits[i])) {
                top = std::max(top, logits[i]);
                bottom = std::min(bottom, logits[i]);
            }
        }
    }
    if (!possible(top)) {
        std::fill(m_weight.begin(), m_weight.end(), 0.0f);
        return top;
    }
    const bool cut = m_options.topP > 0.0f && m_options.topP < 1.0f;
    // Bin 0 holds the largest logits. Every token with a logit above the edge bin is kept, none below it.
    const float scale = top > bottom ? float(kBins - 1) / (top - bottom) : 0.0f;
    m_bin.resize(cut ? size_t(count) : 0);
    float* weight = m_weight.data();
    int32_t* bins = m_bin.data();
    // Each token's weight and, for a cut, its bin, four at a time. A logit that is not a finite number weighs 0
    // and falls in the last bin, as does one too far below the top.
    int i = 0;
#if defined(__x86_64__)
    {
        const __m128 topX4 = _mm_set1_ps(top);
        const __m128 scaleX4 = _mm_set1_ps(scale);
        const __m128 lastBin = _mm_set1_ps(float(kBins - 1));
        const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
        const __m128 lowest = _mm_set1_ps(-std::numeric_limits<float>::max());
        for (; i + 4 <= count; i += 4) {
            const __m128 x = _mm_loadu_ps(logits + i);
            // NaN fails both comparisons, each infinity one of them.
            const __m128 finite = _mm_and_ps(_mm_cmpge_ps(x, lowest), _mm_cmple_ps(x, largest));
            const __m128 w = _mm_and_ps(finite, _ZGVbN4v_expf(_mm_sub_ps(_mm_and_ps(finite, x), topX4)));
            _mm_storeu_ps(weight + i, w);
            if (!cut)
                continue;
            // A logit that is not finite goes to the last bin; +inf would give -inf, no bin at all.
            const __m128 near = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(topX4, x), scaleX4), lastBin);
            const __m128 at = _mm_or_ps(_mm_and_ps(finite, near), _mm_andnot_ps(finite, lastBin));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bins + i), _mm_cvttps_epi32(at));
        }
    }
#endif
    for (; i < count; ++i) {
        const bool counts = possible(logits[i]);
        weight[i] = counts ? std::exp(logits[i] - top) : 0.0f;
        if (cut) {
            const float at = counts ? (top - logits[i]) * scale : float(kBins - 1);
            bins[i] = int32_t(at < float(kBins - 1) ? at : float(kBins - 1));
        }
    }
    if (!cut)
        return top;
    // Two histograms take turns, so that neighbouring tokens of one bin (most of a flat distribution falls in a
    // few bins) don't wait on each other's sums. A weightless token adds nothing; only possible ones count.
    std::array<double, kBins> mass{}, otherMass{};
    std::array<int, kBins> tokens{}, otherTokens{};
    for (i = 0; i + 2 <= count; i += 2) {
        mass[size_t(bins[i])] += weight[i];
        tokens[size_t(bins[i])] += int(possible(logits[i]));
        otherMass[size_t(bins[i + 1])] += weight[i + 1];
        otherTokens[size_t(bins[i + 1])] += int(possible(logits[i + 1]));
    }
    for (; i < count; ++i) {
        mass[size_t(bins[i])] += weight[i];
        tokens[size_t(bins[i])] += int(possible(logits[i]));
    }
    for (size_t b = 0; b < size_t(kBins); ++b) {
        mass[b] += otherMass[b];
        tokens[b] += otherTokens[b];
    }
    const double total = std::accumulate(mass.begin(), mass.end(), 0.0);

    const auto [edge, above] = edgeBin(mass, tokens, double(m_options.topP) * total);
    m_edge.clear();
    // Tokens below the edge bin lose their weight; the edge bin's weighty tokens are collected in id order.
    i = 0;
#if defined(__x86_64__)
    {
        const __m128i edgeX4 = _mm_set1_epi32(edge);
        for (; i + 4 <= count; i += 4) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + i));
            __m128 w = _mm_loadu_ps(weight + i);
            w = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(b, edgeX4)), w);
            _mm_storeu_ps(weight + i, w);
            const int atEdge = _mm_movemask_ps(
                _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, edgeX4)), _mm_cmpgt_ps(w, _mm_setzero_ps())));
            for (int k = 0; k < 4; ++k) {
                if (atEdge >> k & 1)
                    m_edge.push_back(i + k);
            }
        }
    }
#endif
    for (; i < count; ++i) {
        if (bins[i] == edge && weight[i] > 0.0f)
            m_edge.push_back(i);
        weight[i] = bins[i] > edge ? 0.0f : weight[i];
    }
    keepTop(logits, m_edge, double(m_options.topP) * total - above);
    return top;
}

void NucleusSampler::keepTop(const float* logits, std::vector<int>& candidates, double need)
{
    float high = -std::numeric_limits<float>::infinity();
    float low = std::numeric_limits<float>::infinity();
    for (int i : candidates) {
        high = std::max(high, logits[i]);
        low = std::min(low, logits[i]);
    }
    if (candidates.size() <= kSortAtMost || high == low) {
        // Equal logits are already in rank order (ascending ids).
        if (high != low)
            std::sort(candidates.begin(), candidates.end(), [&](int a, int b) { return ranksAbove(logits, a, b); });
        double kept = 0;
        size_t taken = 0;
        while (taken < candidates.size() && (taken == 0 || kept < need))
            kept += m_weight[size_t(candidates[taken++])];
        for (size_t k = taken; k < candidates.size(); ++k)
            m_weight[size_t(candidates[k])] = 0.0f;
        return;
    }
    const float scale = float(kSubBins - 1) / (high - low);
    std::array<double, kSubBins> mass{};
    std::array<int, kSubBins> tokens{};
    auto binOf = [&](int i) { return std::min(kSubBins - 1, int((high - logits[i]) * scale)); };
    for (int i : candidates) {
        mass[size_t(binOf(i))] += m_weight[size_t(i)];
        ++tokens[size_t(binOf(i))];
    }
    const auto [edge, above] = edgeBin(mass, tokens, need);
    std::vector<int> next;
    for (int i : candidates) {
        const int b = binOf(i);
        if (b == edge)
            next.push_back(i);
        else if (b > edge)
            m_weight[size_t(i)] = 0.0f;
    }
    keepTop(logits, next, need - above);
}

std::vector<int> NucleusSampler::nucleus(const float* logits, int count)
{
    keep(logits, count);
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        if (m_weight[size_t(i)] > 0.0f)
            kept.push_back(i);
    }
    return kept;
}

int NucleusSampler::sample(const float* logits, int count)
{
    if (count <= 0)
        return 0;
    if (m_options.temperature <= 0.0f) {
        int best = 0;
        for (int i = 1; i < count; ++i) {
            if (possible(logits[i]) && (!possible(logits[best]) || logits[i] > logits[best]))
                best = i;
        }
        return best;
    }
    const float top = keep(logits, count);
    if (!possible(top))
        return 0;
    // The kept tokens' weights at the temperature; every other weight is 0.
    // At a temperature of 1/k for a small whole k (0.2: k = 5) the weight is the temperature-1 weight to the
    // power k, which a few multiplications give; any other temperature takes an exponential. Dropped tokens
    // keep the weight 0 either way, without a branch on which tokens were kept.
    const float inverse = 1.0f / m_options.temperature;
    float* weight = m_weight.data();
    switch (inverse == std::round(inverse) && inverse <= 5.0f ? int(inverse) : 0) {
    case 1:
        break;
    case 2:
        raise<2>(weight, count);
        break;
    case 3:
        raise<3>(weight, count);
        break;
    case 4:
        raise<4>(weight, count);
        break;
    case 5:
        raise<5>(weight, count);
        break;
    default:
        for (int i = 0; i < count; ++i)
            weight[i] = weight[i] > 0.0f ? std::exp((logits[i] - top) * inverse) : 0.0f;
    }
    // Four running sums: one would wait on each addition in turn.
    double sums[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int k = 0; k < 4; ++k)
            sums[k] += weight[i + k];
    }
    for (; i < count; ++i)
        sums[0] += weight[i];
    const double total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const double at = std::uniform_real_distribution<double>(0.0, 1.0)(m_random) * total;
    double running = 0;
    for (i = 0; i < count; ++i) {
        running += weight[i];
        if (running > at)
            return i;
    }
    // Rounding left the draw at the very end: the last possible token.
    for (i = count - 1; i > 0; --i) {
        if (weight[i] > 0.0f)
            return i;
    }
    return 0;
}
