#include "speakers/VoiceClusters.h"

#include "speech/ChunkAccumulator.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <map>
#include <numbers>

namespace {

constexpr int kRate = 16000;
constexpr int kHop = 160;    // 10 ms
constexpr int kFrame = 400;  // 25 ms
constexpr int kFft = 512;
constexpr int kBands = VoiceClusters::kBands;
constexpr double kFrameSeconds = double(kHop) / kRate;

// In-place radix-2 transform of kFft points.
void fft(std::vector<std::complex<float>>& a)
{
    const int n = int(a.size());
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const float angle = -2.0f * std::numbers::pi_v<float> / float(len);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (int i = 0; i < n; i += len) {
            std::complex<float> w(1, 0);
            for (int k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hertz(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

// Triangular mel filters over the FFT bins, 100 Hz to 7,600 Hz.
const std::vector<std::vector<float>>& filters()
{
    static const std::vector<std::vector<float>> bank = [] {
        std::vector<std::vector<float>> out(kBands, std::vector<float>(kFft / 2 + 1, 0.0f));
        const double low = mel(100), high = mel(7600);
        std::vector<double> edges(kBands + 2);
        for (int i = 0; i < kBands + 2; ++i)
            edges[i] = hertz(low + (high - low) * i / (kBands + 1)) * kFft / kRate;
        for (int b = 0; b < kBands; ++b)
            for (int k = 0; k <= kFft / 2; ++k) {
                const double x = k;
                if (x > edges[b] && x < edges[b + 1])
                    out[b][k] = float((x - edges[b]) / (edges[b + 1] - edges[b]));
                else if (x >= edges[b + 1] && x < edges[b + 2])
                    out[b][k] = float((edges[b + 2] - x) / (edges[b + 2] - edges[b + 1]));
            }
        return out;
    }();
    return bank;
}

float cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    if (na <= 0 || nb <= 0)
        return 1.0f;
    return float(1.0 - dot / std::sqrt(na * nb));
}

struct Window {
    int first = 0; // frame range [first, last)
    int last = 0;
    std::vector<float> raw;
    std::vector<float> scaled;
};

// Renumbered from 0 in order of first appearance.
std::vector<int> renumbered(std::vector<int> label)
{
    std::map<int, int> number;
    for (int& l : label) {
        auto it = number.find(l);
        if (it == number.end())
            it = number.emplace(l, int(number.size())).first;
        l = it->second;
    }
    return label;
}

// Mean silhouette of a labelling under the distances `d`; 0 for one cluster. Windows that overlap a window share
// its frames and say little about its speaker, so they are left out of its averages (`apart`).
double silhouette(const std::vector<std::vector<double>>& d, const std::vector<int>& label, int clusters,
                  const std::function<bool(size_t, size_t)>& apart)
{
    const size_t n = label.size();
    if (clusters < 2)
        return 0;
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> sum(size_t(clusters), 0);
        std::vector<int> count(size_t(clusters), 0);
        for (size_t j = 0; j < n; ++j)
            if (j != i && apart(i, j)) {
                sum[size_t(label[j])] += d[i][j];
                ++count[size_t(label[j])];
            }
        const size_t own = size_t(label[i]);
        if (count[own] == 0)
            continue; // a single window scores 0
        const double a = sum[own] / count[own];
        double b = std::numeric_limits<double>::infinity();
        for (size_t c = 0; c < size_t(clusters); ++c)
            if (c != own && count[c] > 0)
                b = std::min(b, sum[c] / count[c]);
        if (std::isfinite(b))
            total += (b - a) / std::max(a, b);
    }
    return total / double(n);
}

// The labelling refined by a few rounds of moving each window to the cluster whose mean is nearest (cosine).
std::vector<int> refined(const std::vector<Window>& windows, std::vector<int> label)
{
    for (int round = 0; round < 10; ++round) {
        const int count = *std::max_element(label.begin(), label.end()) + 1;
        const size_t dims = windows.front().scaled.size();
        std::vector<std::vector<float>> centre(size_t(count), std::vector<float>(dims, 0.0f));
        for (size_t i = 0; i < windows.size(); ++i)
            for (size_t k = 0; k < dims; ++k)
                centre[size_t(label[i])][k] += windows[i].scaled[k];
        bool moved = false;
        for (size_t i = 0; i < windows.size(); ++i) {
            int best = label[i];
            float nearest = cosine(windows[i].scaled, centre[size_t(best)]);
            for (int c = 0; c < count; ++c) {
                const float d = cosine(windows[i].scaled, centre[size_t(c)]);
                if (d < nearest) {
                    nearest = d;
                    best = c;
                }
            }
            moved = moved || best != label[i];
            label[i] = best;
        }
        label = renumbered(label);
        if (!moved)
            break;
    }
    return label;
}

// The labelling with every window of a cluster smaller than `least` moved to the large cluster nearest to it on
// average; none when no cluster is large.
std::optional<std::vector<int>> absorbed(const std::vector<std::vector<double>>& d, std::vector<int> label, int least)
{
    std::map<int, int> size;
    for (int l : label)
        ++size[l];
    std::vector<int> large;
    for (const auto& [l, n] : size)
        if (n >= least)
            large.push_back(l);
    if (large.empty())
        return std::nullopt;
    const std::vector<int> before = label;
    for (size_t i = 0; i < label.size(); ++i) {
        if (size[before[i]] >= least)
            continue;
        double best = std::numeric_limits<double>::infinity();
        for (int l : large) {
            double sum = 0;
            int count = 0;
            for (size_t j = 0; j < label.size(); ++j)
                if (before[j] == l) {
                    sum += d[i][j];
                    ++count;
                }
            if (sum / count < best) {
                best = sum / count;
                label[i] = l;
            }
        }
    }
    return renumbered(label);
}

// The number of voices the windows hold, read off the graph of each window's nearest tenth (cosine distances `d`;
// windows that share frames with it are not its neighbours, as they are alike whoever speaks): the windows of one voice are linked mostly among themselves, so the graph's Laplacian has about as many
// eigenvalues near zero as there are voices, and the count is where the next eigenvalue jumps the most (up to
// `most`).
int spectralCount(const std::vector<std::vector<double>>& d, int most, const std::function<bool(size_t, size_t)>& apart)
{
    const int n = int(d.size());
    if (n < 3)
        return 1;
    const int neighbours = std::clamp(n / 10, 2, n - 1);
    Eigen::MatrixXd linked = Eigen::MatrixXd::Zero(n, n);
    std::vector<std::pair<double, int>> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            row[size_t(j)] = {j == i || !apart(size_t(i), size_t(j)) ? std::numeric_limits<double>::infinity()
                                                                      : d[size_t(i)][size_t(j)],
                              j};
        std::partial_sort(row.begin(), row.begin() + neighbours, row.end());
        for (int k = 0; k < neighbours; ++k)
            linked(i, row[size_t(k)].second) = 1.0;
    }
    const Eigen::MatrixXd affinity = 0.5 * (linked + linked.transpose());
    Eigen::MatrixXd laplacian = -affinity;
    laplacian.diagonal() += affinity.rowwise().sum();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(laplacian, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd& values = solver.eigenvalues();
    int count = 1;
    double widest = -1;
    for (int k = 1; k <= std::min(most, n - 1); ++k)
        if (values(k) - values(k - 1) > widest) {
            widest = values(k) - values(k - 1);
            count = k;
        }
    return count;
}

// The fewest windows (half a second apart) whose neighbour graph is trusted with the count: about a minute and a
// quarter of speech.
constexpr int kGraphWindows = 150;

// Average-linkage clustering of the windows; each window's cluster index, clusters numbered from 0. The tree is cut
// at the number of speakers asked for, or else at the count the windows' neighbour graph shows (up to `most`), or
// in a short stretch at the count with the best silhouette; one cluster when the cut does not separate the windows
// by at least `threshold` in silhouette.
std::vector<int> cluster(const std::vector<Window>& windows, std::optional<int> speakers, double threshold, int most)
{
    const int n = int(windows.size());
    if (n <= 1)
        return std::vector<int>(size_t(n), 0);
    std::vector<std::vector<double>> d(size_t(n), std::vector<double>(size_t(n), 0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            d[size_t(i)][size_t(j)] = d[size_t(j)][size_t(i)] = cosine(windows[size_t(i)].scaled, windows[size_t(j)].scaled);
    const std::vector<std::vector<double>> original = d;
    std::vector<int> label(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        label[size_t(i)] = i;
    std::vector<int> size(size_t(n), 1);
    std::vector<bool> alive(size_t(n), true);
    const int target = speakers ? std::clamp(*speakers, 1, n) : 1;
    std::map<int, std::vector<int>> cutAt; // cluster count → labelling, for the counts considered
    int clusters = n;
    while (clusters > target) {
        int bi = -1, bj = -1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i) {
            if (!alive[size_t(i)])
                continue;
            for (int j = i + 1; j < n; ++j)
                if (alive[size_t(j)] && d[size_t(i)][size_t(j)] < best) {
                    best = d[size_t(i)][size_t(j)];
                    bi = i;
                    bj = j;
                }
        }
        // Lance–Williams update for average linkage: bj joins bi.
        for (int k = 0; k < n; ++k)
            if (alive[size_t(k)] && k != bi && k != bj)
                d[size_t(bi)][size_t(k)] = d[size_t(k)][size_t(bi)] =
                    (d[size_t(bi)][size_t(k)] * size[size_t(bi)] + d[size_t(bj)][size_t(k)] * size[size_t(bj)]) /
                    (size[size_t(bi)] + size[size_t(bj)]);
        size[size_t(bi)] += size[size_t(bj)];
        alive[size_t(bj)] = false;
        for (int& l : label)
            if (l == bj)
                l = bi;
        --clusters;
        if (!speakers && clusters <= most && clusters >= 2)
            cutAt[clusters] = renumbered(label);
    }
    if (speakers)
        return refined(windows, renumbered(label));
    const auto apart = [&](size_t i, size_t j) {
        return windows[i].last <= windows[j].first || windows[j].last <= windows[i].first;
    };
    const int least = std::max(3, int(std::ceil(0.04 * n)));
    const auto scored = [&](const std::vector<int>& cut) -> std::optional<std::pair<double, std::vector<int>>> {
        const auto labelling = absorbed(original, refined(windows, cut), least);
        if (!labelling)
            return std::nullopt;
        const int count = *std::max_element(labelling->begin(), labelling->end()) + 1;
        return std::pair(silhouette(original, *labelling, count, apart), *labelling);
    };
    std::vector<int> chosen(size_t(n), 0);
    // A long stretch has windows enough for its neighbour graph to show the count; in a short one the graph falls
    // apart into turns, and the cut with the best silhouette is taken instead.
    if (n >= kGraphWindows) {
        const auto cut = cutAt.find(spectralCount(original, most, apart));
        if (cut != cutAt.end())
            if (const auto found = scored(cut->second); found && found->first > threshold)
                chosen = found->second;
        return chosen;
    }
    double best = threshold;
    for (const auto& [k, cut] : cutAt)
        if (const auto found = scored(cut); found && found->first > best) {
            best = found->first;
            chosen = found->second;
        }
    return chosen;
}

std::vector<float> mean(const std::vector<const std::vector<float>*>& rows)
{
    std::vector<float> out(rows.empty() ? 0 : rows.front()->size(), 0.0f);
    for (const auto* r : rows)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += (*r)[i];
    for (float& v : out)
        v /= float(rows.size());
    return out;
}

// Log2 of the pitch of each 10 ms frame (40 ms of signal, autocorrelation at 4 kHz over 70–400 Hz), or NaN where
// the frame is not clearly voiced.
std::vector<float> framePitch(const std::vector<float>& samples, int frames)
{
    std::vector<float> low(samples.size() / 4);
    for (size_t i = 0; i < low.size(); ++i)
        low[i] = 0.25f * (samples[4 * i] + samples[4 * i + 1] + samples[4 * i + 2] + samples[4 * i + 3]);
    constexpr int hop = 40, span = 160, shortest = 10, longest = 57;
    std::vector<float> out(size_t(frames), std::numeric_limits<float>::quiet_NaN());
    for (int f = 0; f < frames; ++f) {
        const size_t at = size_t(f) * hop;
        if (at + span + longest > low.size())
            break;
        const float* x = low.data() + at;
        double energy = 0;
        for (int i = 0; i < span; ++i)
            energy += double(x[i]) * x[i];
        if (energy <= 1e-6)
            continue;
        double r[longest + 1] = {};
        double best = 0;
        for (int l = shortest; l <= longest; ++l) {
            double dot = 0, e2 = 0;
            for (int i = 0; i < span; ++i) {
                dot += double(x[i]) * x[i + l];
                e2 += double(x[i + l]) * x[i + l];
            }
            r[l] = dot / std::sqrt(energy * e2 + 1e-12);
            best = std::max(best, r[l]);
        }
        if (best <= 0.6)
            continue;
        // The shortest lag nearly as strong as the best: multiples of the period score as high.
        for (int l = shortest; l <= longest; ++l)
            if (r[l] >= 0.9 * best && (l == longest || r[l] >= r[l + 1])) {
                out[size_t(f)] = float(std::log2(4000.0 / l));
                break;
            }
    }
    return out;
}

// Copies of the pitch in a window's feature vector: its weight beside the cepstral values.
constexpr int kPitchWeight = 6;

} // namespace

std::vector<bool> VoiceClusters::speechFrames(const std::vector<float>& samples)
{
    ChunkAccumulator gate;
    const auto& o = gate.options();
    std::vector<bool> out;
    out.reserve(samples.size() / kHop + 1);
    for (size_t at = 0; at + kHop <= samples.size(); at += kHop) {
        float sum = 0;
        for (int i = 0; i < kHop; ++i)
            sum += samples[at + i] * samples[at + i];
        const float level = std::sqrt(sum / kHop);
        const float threshold = std::max(gate.noiseFloor() * o.speechMargin, o.absoluteFloor);
        out.push_back(std::isfinite(level) && level >= threshold);
        // The chunks themselves are not needed here: only the gate's running noise floor.
        (void)gate.append(samples.data() + at, kHop);
    }
    // Close gaps under 0.2 s and drop specks under 0.1 s.
    auto runs = [&](bool value, int shortest) {
        for (size_t i = 0; i < out.size();) {
            size_t j = i;
            while (j < out.size() && out[j] == out[i])
                ++j;
            if (out[i] == value && int(j - i) < shortest && i > 0 && j < out.size())
                std::fill(out.begin() + i, out.begin() + j, !value);
            i = j;
        }
    };
    runs(false, 20);
    runs(true, 10);
    return out;
}

std::vector<std::vector<float>> VoiceClusters::bandEnergies(const std::vector<float>& samples)
{
    std::vector<std::vector<float>> out;
    if (samples.size() < size_t(kFrame))
        return out;
    const size_t frames = (samples.size() - kFrame) / kHop + 1;
    out.reserve(frames);
    static const std::vector<float> hamming = [] {
        std::vector<float> w(kFrame);
        for (int i = 0; i < kFrame; ++i)
            w[i] = float(0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kFrame - 1)));
        return w;
    }();
    const auto& bank = filters();
    std::vector<std::complex<float>> buffer(kFft);
    std::vector<float> power(kFft / 2 + 1);
    for (size_t f = 0; f < frames; ++f) {
        const float* x = samples.data() + f * kHop;
        std::fill(buffer.begin(), buffer.end(), std::complex<float>(0, 0));
        for (int i = 0; i < kFrame; ++i) {
            const float pre = x[i] - 0.97f * (i > 0 ? x[i - 1] : (f > 0 ? x[-1] : 0.0f));
            buffer[i] = {pre * hamming[i], 0};
        }
        fft(buffer);
        for (int k = 0; k <= kFft / 2; ++k)
            power[k] = std::norm(buffer[k]);
        std::vector<float> bands(kBands);
        for (int b = 0; b < kBands; ++b) {
            float e = 0;
            for (int k = 0; k <= kFft / 2; ++k)
                e += bank[b][k] * power[k];
            bands[b] = e;
        }
        out.push_back(std::move(bands));
    }
    return out;
}

std::vector<float> VoiceClusters::noiseOf(const std::vector<std::vector<float>>& energies, const std::vector<bool>& speech)
{
    std::vector<float> noise(kBands, 0.0f);
    std::vector<size_t> quiet;
    for (size_t f = 0; f < energies.size(); ++f)
        if (f < speech.size() && !speech[f])
            quiet.push_back(f);
    // A stretch that is (nearly) all speech: its quietest frames stand for the noise.
    if (quiet.size() < std::max<size_t>(10, energies.size() / 20)) {
        std::vector<std::pair<double, size_t>> loudness;
        for (size_t f = 0; f < energies.size(); ++f) {
            double sum = 0;
            for (float e : energies[f])
                sum += e;
            loudness.emplace_back(sum, f);
        }
        const size_t tenth = std::max<size_t>(1, loudness.size() / 10);
        std::partial_sort(loudness.begin(), loudness.begin() + std::min(tenth, loudness.size()), loudness.end());
        quiet.clear();
        for (size_t i = 0; i < tenth && i < loudness.size(); ++i)
            quiet.push_back(loudness[i].second);
    }
    if (quiet.empty())
        return noise;
    std::vector<double> sum(kBands, 0);
    for (size_t f : quiet)
        for (int b = 0; b < kBands; ++b)
            sum[b] += energies[f][b];
    for (int b = 0; b < kBands; ++b)
        noise[b] = float(sum[b] / double(quiet.size()));
    return noise;
}

std::vector<std::vector<float>> VoiceClusters::cepstraOf(const std::vector<std::vector<float>>& energies,
                                                         const std::vector<float>& noise)
{
    // Spectral subtraction: all of the noise's mean is taken off, a twentieth of it kept as the floor.
    constexpr float kFloor = 0.05f;
    static const std::vector<std::vector<float>> dct = [] {
        std::vector<std::vector<float>> m(kCepstra, std::vector<float>(kBands));
        for (int c = 1; c <= kCepstra; ++c)
            for (int b = 0; b < kBands; ++b)
                m[c - 1][b] = float(std::cos(std::numbers::pi * c * (b + 0.5) / kBands));
        return m;
    }();
    std::vector<std::vector<float>> out;
    out.reserve(energies.size());
    std::vector<float> logs(kBands);
    for (const auto& bands : energies) {
        for (int b = 0; b < kBands; ++b) {
            const float n = b < int(noise.size()) ? noise[b] : 0.0f;
            logs[b] = std::log(std::max(bands[b] - n, kFloor * n) + 1e-10f);
        }
        std::vector<float> c(kCepstra);
        for (int i = 0; i < kCepstra; ++i) {
            float s = 0;
            for (int b = 0; b < kBands; ++b)
                s += dct[i][b] * logs[b];
            c[i] = s;
        }
        out.push_back(std::move(c));
    }
    return out;
}

SpeakerFinder::Diarisation VoiceClusters::diarise(const std::vector<float>& given, std::optional<int> speakers)
{
    SpeakerFinder::Diarisation result;
    // A broken stretch of decoded sound (not a number, infinite) counts as silence, so no feature is poisoned.
    std::vector<float> samples = given;
    for (float& v : samples)
        if (!std::isfinite(v))
            v = 0;
    const std::vector<bool> speech = speechFrames(samples);
    const std::vector<std::vector<float>> energies = bandEnergies(samples);
    const std::vector<std::vector<float>> cep = cepstraOf(energies, noiseOf(energies, speech));
    const int frames = int(std::min(speech.size(), cep.size()));
    if (frames == 0)
        return result;
    // The clear frames: the loudest share of the speech, where the voice stands well above the noise and its
    // features say most about who speaks.
    std::vector<bool> clear(size_t(frames), false);
    {
        std::vector<std::pair<double, int>> loudness;
        for (int t = 0; t < frames; ++t)
            if (speech[t]) {
                double sum = 0;
                for (float e : energies[size_t(t)])
                    sum += e;
                loudness.emplace_back(sum, t);
            }
        std::sort(loudness.begin(), loudness.end(), std::greater<>());
        const size_t keep = size_t(std::ceil(std::clamp(m_options.clearShare, 0.0, 1.0) * double(loudness.size())));
        for (size_t i = 0; i < keep && i < loudness.size(); ++i)
            clear[size_t(loudness[i].second)] = true;
    }
    const std::vector<float> pitch = framePitch(samples, frames);
    // Deltas over ±2 frames.
    std::vector<std::vector<float>> delta(frames, std::vector<float>(kCepstra, 0.0f));
    for (int t = 0; t < frames; ++t)
        for (int i = 0; i < kCepstra; ++i) {
            const auto at = [&](int k) { return cep[std::clamp(t + k, 0, frames - 1)][i]; };
            delta[t][i] = (at(1) - at(-1) + 2 * (at(2) - at(-2))) / 10.0f;
        }

    const int span = int(std::lround(m_options.windowSeconds / kFrameSeconds));
    const int hop = std::max(1, int(std::lround(m_options.hopSeconds / kFrameSeconds)));
    const int least = int(std::lround(m_options.leastSpeech / kFrameSeconds));
    const int leastClear = int(std::lround(least * std::clamp(m_options.clearShare, 0.0, 1.0)));
    std::vector<Window> windows;
    std::vector<bool> clearWindow; // summarised from clear frames only; these are clustered
    for (int first = 0; first < frames; first += hop) {
        const int last = std::min(frames, first + span);
        std::vector<int> voiced, clearest;
        for (int t = first; t < last; ++t)
            if (speech[t]) {
                voiced.push_back(t);
                if (clear[size_t(t)])
                    clearest.push_back(t);
            }
        if (int(voiced.size()) >= least) {
            const bool isClear = !clearest.empty() && int(clearest.size()) >= leastClear;
            if (isClear)
                voiced = clearest;
            clearWindow.push_back(isClear);
            Window w{first, last, std::vector<float>(3 * kCepstra + kPitchWeight, 0.0f), {}};
            for (int i = 0; i < kCepstra; ++i) {
                double sum = 0, squares = 0, dsquares = 0;
                for (int t : voiced) {
                    sum += cep[t][i];
                    squares += double(cep[t][i]) * cep[t][i];
                    dsquares += double(delta[t][i]) * delta[t][i];
                }
                const double n = double(voiced.size());
                const double m = sum / n;
                w.raw[i] = float(m);
                w.raw[kCepstra + i] = float(std::sqrt(std::max(0.0, squares / n - m * m)));
                w.raw[2 * kCepstra + i] = float(std::sqrt(dsquares / n));
            }
            std::vector<float> voicedPitch;
            for (int t : voiced)
                if (!std::isnan(pitch[size_t(t)]))
                    voicedPitch.push_back(pitch[size_t(t)]);
            float median = std::numeric_limits<float>::quiet_NaN();
            if (voicedPitch.size() >= 5) {
                std::nth_element(voicedPitch.begin(), voicedPitch.begin() + voicedPitch.size() / 2, voicedPitch.end());
                median = voicedPitch[voicedPitch.size() / 2];
            }
            for (int k = 0; k < kPitchWeight; ++k)
                w.raw[3 * kCepstra + k] = median;
            windows.push_back(std::move(w));
        }
        if (last == frames)
            break;
    }
    if (windows.empty())
        return result;
    // Windows without a clear pitch take the average pitch, which says nothing either way.
    {
        double sum = 0;
        int count = 0;
        for (const Window& w : windows)
            if (!std::isnan(w.raw[3 * kCepstra])) {
                sum += w.raw[3 * kCepstra];
                ++count;
            }
        const float fill = count ? float(sum / count) : 0.0f;
        for (Window& w : windows)
            if (std::isnan(w.raw[3 * kCepstra]))
                std::fill(w.raw.begin() + 3 * kCepstra, w.raw.end(), fill);
    }
    // Without any clear window (a very short stretch) every window counts as clear.
    if (std::find(clearWindow.begin(), clearWindow.end(), true) == clearWindow.end())
        std::fill(clearWindow.begin(), clearWindow.end(), true);
    // Each dimension scaled to zero mean and unit spread over the clear windows of this stretch of the call, so
    // that no coefficient outweighs the others in the distances.
    const size_t dims = windows.front().raw.size();
    std::vector<double> mu(dims, 0), sd(dims, 0);
    double clearCount = 0;
    for (size_t k = 0; k < windows.size(); ++k)
        if (clearWindow[k]) {
            clearCount += 1;
            for (size_t i = 0; i < dims; ++i)
                mu[i] += windows[k].raw[i];
        }
    for (double& m : mu)
        m /= clearCount;
    for (size_t k = 0; k < windows.size(); ++k)
        if (clearWindow[k])
            for (size_t i = 0; i < dims; ++i)
                sd[i] += (windows[k].raw[i] - mu[i]) * (windows[k].raw[i] - mu[i]);
    for (double& s : sd)
        s = std::sqrt(s / clearCount) + 1e-6;
    for (Window& w : windows) {
        w.scaled.resize(dims);
        for (size_t i = 0; i < dims; ++i)
            w.scaled[i] = float((w.raw[i] - mu[i]) / sd[i]);
    }

    // The clear windows are clustered; the others take the nearest cluster afterwards.
    std::vector<Window> everyWindow = std::move(windows);
    windows.clear();
    for (size_t k = 0; k < everyWindow.size(); ++k)
        if (clearWindow[k])
            windows.push_back(everyWindow[k]);
    std::vector<int> label = cluster(windows, speakers, m_options.threshold, m_options.mostSpeakers);
    int count = label.empty() ? 0 : *std::max_element(label.begin(), label.end()) + 1;
    // Clusters with too small a share of the windows join the nearest larger cluster (unless a count was asked).
    if (!speakers && count > 1) {
        std::vector<int> sizes(count, 0);
        for (int l : label)
            ++sizes[l];
        std::vector<std::vector<float>> centres(count);
        for (int c = 0; c < count; ++c) {
            std::vector<const std::vector<float>*> rows;
            for (size_t i = 0; i < windows.size(); ++i)
                if (label[i] == c)
                    rows.push_back(&windows[i].scaled);
            centres[c] = mean(rows);
        }
        const int smallest = std::max(2, int(std::ceil(m_options.leastShare * double(windows.size()))));
        std::vector<int> into(count);
        for (int c = 0; c < count; ++c) {
            into[c] = c;
            if (sizes[c] >= smallest)
                continue;
            float best = std::numeric_limits<float>::infinity();
            for (int o = 0; o < count; ++o)
                if (sizes[o] >= smallest && cosine(centres[c], centres[o]) < best) {
                    best = cosine(centres[c], centres[o]);
                    into[c] = o;
                }
        }
        std::map<int, int> number;
        for (int& l : label) {
            l = into[l];
            auto it = number.find(l);
            if (it == number.end())
                it = number.emplace(l, int(number.size())).first;
            l = it->second;
        }
        count = int(number.size());
    }

    std::vector<std::vector<float>> centres(size_t(std::max(count, 0)));
    for (int c = 0; c < count; ++c) {
        std::vector<const std::vector<float>*> rows;
        for (size_t i = 0; i < windows.size(); ++i)
            if (label[i] == c)
                rows.push_back(&windows[i].scaled);
        centres[size_t(c)] = mean(rows);
    }
    for (int c = 0; c < count; ++c)
        if (!centres[size_t(c)].empty())
            result.centroids.emplace_back(c, SpeakerNames::normalised(centres[size_t(c)]));
    {
        std::vector<int> everyLabel(everyWindow.size(), 0);
        size_t next = 0;
        for (size_t k = 0; k < everyWindow.size(); ++k) {
            if (clearWindow[k]) {
                everyLabel[k] = label[next++];
                continue;
            }
            float nearest = std::numeric_limits<float>::infinity();
            for (int c = 0; c < count; ++c)
                if (!centres[size_t(c)].empty() && cosine(everyWindow[k].scaled, centres[size_t(c)]) < nearest) {
                    nearest = cosine(everyWindow[k].scaled, centres[size_t(c)]);
                    everyLabel[k] = c;
                }
        }
        windows = std::move(everyWindow);
        label = std::move(everyLabel);
    }

    // Each speech frame takes the cluster of the window whose centre is nearest.
    std::vector<int> frameLabel(frames, -1);
    std::vector<int> centreOf(windows.size());
    for (size_t i = 0; i < windows.size(); ++i)
        centreOf[i] = (windows[i].first + windows[i].last) / 2;
    size_t w = 0;
    for (int t = 0; t < frames; ++t) {
        if (!speech[t])
            continue;
        while (w + 1 < windows.size() && std::abs(centreOf[w + 1] - t) <= std::abs(centreOf[w] - t))
            ++w;
        if (std::abs(centreOf[w] - t) <= span)
            frameLabel[t] = label[w];
    }
    // Segments: runs of one cluster, bridging pauses under 0.5 s within the same cluster.
    const int bridge = int(0.5 / kFrameSeconds);
    int t = 0;
    while (t < frames) {
        if (frameLabel[t] < 0) {
            ++t;
            continue;
        }
        const int who = frameLabel[t];
        int end = t + 1;
        int u = end;
        while (u < frames) {
            if (frameLabel[u] == who) {
                end = u + 1;
                ++u;
            } else if (frameLabel[u] < 0 && u - end < bridge) {
                ++u;
            } else {
                break;
            }
        }
        result.segments.push_back({who, float(t * kFrameSeconds), float((end - 1) * kFrameSeconds + double(kFrame) / kRate)});
        t = end;
    }
    return result;
}
