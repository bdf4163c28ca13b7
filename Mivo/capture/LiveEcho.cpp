#include "capture/LiveEcho.h"

#include "speech/WhisperSamples.h"

#include <algorithm>
#include <cmath>

namespace {

MediaTime samplesToNs(std::int64_t samples) { return samples * kNanosPerSecond / LiveEcho::kRate; }
std::int64_t nsToSamples(double ns) { return std::llround(ns * LiveEcho::kRate / double(kNanosPerSecond)); }

// How far the average of the stamps may wander from a timeline before the timeline follows: a few milliseconds,
// a shift the canceller takes in its stride, reached only by clocks that drift.
constexpr double kWanderLimit = 4e6;
// How quickly the average follows the stamps: over about a second of samples.
constexpr double kWanderSeconds = 1.0;
// A timeline this far from a stamp starts again there.
constexpr MediaTime kRestart = 2 * kNanosPerSecond;

} // namespace

MediaTime LiveEcho::Timeline::time() const { return anchor + samplesToNs(count); }

std::int64_t LiveEcho::Timeline::place(MediaTime pts, std::int64_t samples, bool& restarted)
{
    restarted = false;
    std::int64_t moved = 0;
    const MediaTime off = pts - time();
    if (!anchored || std::llabs(off) > kRestart) {
        anchored = true;
        anchor = pts;
        count = 0;
        wander = 0;
        restarted = true;
    } else if (std::llabs(off) > kStampGap) {
        moved = nsToSamples(double(off));
        wander = 0;
    } else {
        const double weight = std::min(1.0, double(samples) / (kWanderSeconds * kRate));
        wander += (double(off) - wander) * weight;
        if (std::fabs(wander) > kWanderLimit) {
            moved = nsToSamples(wander);
            wander -= double(samplesToNs(moved));
        }
    }
    count += moved + samples;
    return moved;
}

std::shared_ptr<LiveEcho> LiveEcho::make() { return make(EchoRemover::Options{}); }

std::shared_ptr<LiveEcho> LiveEcho::make(EchoRemover::Options options)
{
    auto remover = EchoRemover::make(kRate, std::move(options));
    if (!remover)
        return nullptr;
    return std::shared_ptr<LiveEcho>(new LiveEcho(std::move(remover)));
}

LiveEcho::LiveEcho(std::unique_ptr<EchoRemover> remover) : m_remover(std::move(remover)) {}

LiveEcho::~LiveEcho() = default;

std::optional<std::vector<float>> LiveEcho::convert(const MovieAudioSamples& block, std::unique_ptr<WhisperSamples>& slot)
{
    if (block.frames <= 0 || block.channels <= 0 || block.sampleRate <= 0 || !block.samples)
        return std::nullopt;
    if (block.channels == 1 && block.sampleRate == kRate)
        return std::vector<float>(block.samples, block.samples + block.frames);
    if (!slot || slot->sampleRate() != block.sampleRate || slot->channels() != block.channels)
        slot = WhisperSamples::make(block.sampleRate, block.channels, kRate);
    if (!slot)
        return std::nullopt;
    return slot->convert(block.samples, block.frames);
}

void LiveEcho::heard(const MovieAudioSamples& call)
{
    const auto samples = convert(call, m_callConverter);
    if (!samples || samples->empty() || call.pts < 0)
        return;
    bool restarted = false;
    const std::int64_t moved = m_farLine.place(call.pts, std::int64_t(samples->size()), restarted);
    if (restarted) {
        m_far.clear();
        m_farFirst = 0;
    }
    auto from = samples->begin();
    if (moved > 0) {
        m_far.insert(m_far.end(), std::size_t(moved), 0.f); // a gap: silence
    } else if (moved < 0) {
        // Moved back: the newest samples give way to this block (heard twice, or a clock that ran fast).
        const auto back = std::min<std::size_t>(std::size_t(-moved), m_far.size());
        m_far.erase(m_far.end() - std::ptrdiff_t(back), m_far.end());
        from += std::ptrdiff_t(std::min<std::size_t>(std::size_t(-moved) - back, samples->size()));
    }
    m_far.insert(m_far.end(), from, samples->end());
    m_farFirst = m_farLine.count - std::int64_t(m_far.size());
    // Nothing older than kFarKept behind the newest is ever asked for.
    const std::int64_t excess = std::int64_t(m_far.size()) - nsToSamples(double(kFarKept));
    if (excess > 0) {
        m_far.erase(m_far.begin(), m_far.begin() + std::ptrdiff_t(excess));
        m_farFirst += excess;
    }
}

std::vector<float> LiveEcho::farAt(MediaTime at)
{
    std::vector<float> chunk(kChunk, 0.f);
    if (!m_farLine.anchored)
        return chunk;
    const std::int64_t first = nsToSamples(double(at - m_farLine.anchor)) - m_farFirst;
    for (std::int64_t i = std::max<std::int64_t>(0, -first); i < kChunk && first + i < std::int64_t(m_far.size()); ++i)
        chunk[std::size_t(i)] = m_far[std::size_t(first + i)];
    return chunk;
}

void LiveEcho::dropFarBefore(MediaTime at)
{
    if (!m_farLine.anchored)
        return;
    const std::int64_t used = std::clamp<std::int64_t>(nsToSamples(double(at - m_farLine.anchor)) - m_farFirst, 0, std::int64_t(m_far.size()));
    m_far.erase(m_far.begin(), m_far.begin() + std::ptrdiff_t(used));
    m_farFirst += used;
}

std::vector<CapturedAudio> LiveEcho::cleaned(const MovieAudioSamples& mic)
{
    std::vector<CapturedAudio> out;
    const auto samples = convert(mic, m_micConverter);
    if (!samples || samples->empty() || mic.pts < 0)
        return out;

    // Where the block lies on the microphone's timeline (for its call audio); its samples keep their own stamp.
    bool restarted = false;
    const std::int64_t moved = m_micLine.place(mic.pts, std::int64_t(samples->size()), restarted);
    if ((restarted || moved != 0) && m_micPartialCount > 0) {
        // The chunk being filled belongs to the timeline before: it is closed as it stands, made whole with
        // silence only for the canceller (the silence is never handed back).
        m_micChunks.push_back(std::move(m_micPartial));
        m_micPartial = {};
        m_micPartialCount = 0;
    }
    const MediaTime blockAt = m_micLine.time() - samplesToNs(std::int64_t(samples->size()));
    const double start = double(mic.pts) / double(kNanosPerSecond);
    std::size_t used = 0;
    while (used < samples->size()) {
        if (m_micPartialCount == 0)
            m_micPartial.at = blockAt + samplesToNs(std::int64_t(used));
        const std::size_t take = std::min(samples->size() - used, std::size_t(kChunk) - m_micPartialCount);
        m_micPartial.parts.push_back({std::vector<float>(samples->begin() + std::ptrdiff_t(used), samples->begin() + std::ptrdiff_t(used + take)),
                                      start + double(used) / kRate});
        m_micPartialCount += take;
        used += take;
        if (m_micPartialCount == std::size_t(kChunk)) {
            m_micChunks.push_back(std::move(m_micPartial));
            m_micPartial = {};
            m_micPartialCount = 0;
        }
    }

    // Each chunk whose call audio is there (or that waited long enough) goes to the remover right after it.
    while (!m_micChunks.empty()) {
        MicChunk& chunk = m_micChunks.front();
        const MediaTime end = chunk.at + samplesToNs(kChunk);
        const MediaTime waited = m_micLine.time() - end;
        if (m_farLine.anchored && farEnd() < end && waited < kFarWait)
            break;
        m_remover->heard(farAt(chunk.at));
        dropFarBefore(end);
        std::size_t count = 0;
        for (const MicPart& part : chunk.parts)
            count += part.samples.size();
        if (count < std::size_t(kChunk)) // a chunk closed early: the canceller still takes whole chunks
            chunk.parts.push_back({std::vector<float>(std::size_t(kChunk) - count, 0.f), -1.0});
        for (const MicPart& part : chunk.parts) {
            for (auto& piece : m_remover->cleaned(part.samples.data(), part.samples.size(), part.start)) {
                if (piece.samples.empty() || piece.start < 0)
                    continue;
                // Pieces that follow on from the one before are joined to it: one block per run of the microphone.
                const MediaTime at = MediaTime(std::llround(piece.start * double(kNanosPerSecond)));
                if (!out.empty()) {
                    CapturedAudio& last = out.back();
                    if (std::llabs(last.ptsNs + samplesToNs(last.frames()) - at) <= 1000) {
                        last.samples.insert(last.samples.end(), piece.samples.begin(), piece.samples.end());
                        continue;
                    }
                }
                CapturedAudio block;
                block.samples = std::move(piece.samples);
                block.channels = 1;
                block.rate = kRate;
                block.ptsNs = at;
                out.push_back(std::move(block));
            }
        }
        m_micChunks.pop_front();
    }
    return out;
}
