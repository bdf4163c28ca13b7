/*
 * Cuts a stream of sample buffers into chunks of speech, judging each buffer by its RMS level
 * against a noise floor that follows the quiet. `append` stores the buffer, updates the running
 * totals and calls `flush` when the chunk should end. `flush` returns the chunk or drops it for
 * too little speech, and keeps the clock and noise floor for the next one; `reset` starts those
 * over too.
 */
#include "speech/ChunkAccumulator.h"

#include "base/LogCategories.h"

#include <algorithm>
#include <cmath>

namespace {

// A finite value moves to the nearest limit, so a longest chunk of 1000 becomes 600; NaN or
// infinity has no nearest limit worth using and takes the fallback.
double clampLogged(const char* name, double value, double fallback, double low, double high)
{
    if (std::isfinite(value) && value >= low && value <= high)
        return value;
    const double used = std::isfinite(value) ? std::clamp(value, low, high) : fallback;
    qCInfo(lcChunks).noquote() << QStringLiteral("%1 %2 is out of range — using %3").arg(QLatin1String(name)).arg(value).arg(used);
    return used;
}

} // namespace

ChunkAccumulator::ChunkAccumulator() : ChunkAccumulator(Options{}) {}

ChunkAccumulator::ChunkAccumulator(Options o)
{
    const Options d;
    o.sampleRate = clampLogged("sample rate", o.sampleRate, d.sampleRate, 1000, 384000);
    // This must come before the next two, whose upper limits are half of the corrected value.
    o.maxSeconds = clampLogged("longest chunk", o.maxSeconds, d.maxSeconds, 0.5, 600);
    // Both stay well inside the longest chunk, so a chunk of continuous speech always passes.
    o.silenceToFlush = clampLogged("closing quiet", o.silenceToFlush, d.silenceToFlush, 0.01, o.maxSeconds / 2);
    o.minSpeechSeconds = clampLogged("least speech", o.minSpeechSeconds, d.minSpeechSeconds, 0.01, o.maxSeconds / 2);
    o.speechMargin = float(clampLogged("speech margin", o.speechMargin, d.speechMargin, 1.0, 100.0));
    o.absoluteFloor = float(clampLogged("absolute floor", o.absoluteFloor, d.absoluteFloor, 1e-6, 1.0));
    m_options = o;
    m_noiseFloor = o.absoluteFloor;
}

std::optional<ChunkAccumulator::Chunk> ChunkAccumulator::append(const std::vector<float>& buffer)
{
    return append(buffer.data(), buffer.size());
}

std::optional<ChunkAccumulator::Chunk> ChunkAccumulator::append(const float* samples, size_t count)
{
    if (count == 0)
        return std::nullopt;
    // Taken before the clock advances, so it is the time of the chunk's first sample.
    if (m_samples.empty())
        m_chunkStart = m_elapsed;
    const double d = double(count) / m_options.sampleRate;
    m_elapsed += d;
    m_samples.insert(m_samples.end(), samples, samples + count);

    float sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    float level = std::sqrt(sum / float(count));
    if (!std::isfinite(level)) // a broken buffer counts as loud, never as the room's background
        level = 1.0f;
    m_peak = std::max(m_peak, level);

    const float threshold = std::max(m_noiseFloor * m_options.speechMargin, m_options.absoluteFloor);
    bool closes = false;
    if (level < threshold) {
        m_trailingSilence += d;
        // Only quiet buffers move the floor, so speech cannot raise it. Each moves it by a
        // twentieth of the gap: floor 0.010 and level 0.002 give 0.0096.
        m_noiseFloor = 0.95f * m_noiseFloor + 0.05f * level;
        closes = m_trailingSilence >= m_options.silenceToFlush;
    } else {
        // Any loud buffer restarts the closing quiet, while speech time adds up across short
        // pauses.
        m_trailingSilence = 0;
        m_speechSeconds += d;
    }

    const double length = double(m_samples.size()) / m_options.sampleRate;
    const bool full = length >= m_options.maxSeconds;
    // With too little speech, quiet does not end the chunk; it grows to full length, and `flush`
    // then drops it.
    const bool ends = m_speechSeconds >= m_options.minSpeechSeconds ? (closes || full) : full;
    return ends ? flush() : std::nullopt;
}

std::optional<ChunkAccumulator::Chunk> ChunkAccumulator::flush()
{
    // The loudest buffer must also reach twice the absolute floor, so sound that barely passes the
    // gate is dropped however long it lasts.
    const bool passes = m_speechSeconds >= m_options.minSpeechSeconds &&
                        m_peak >= std::max(m_noiseFloor * m_options.speechMargin, 2 * m_options.absoluteFloor);
    std::optional<Chunk> out;
    if (passes)
        out = Chunk{m_samples, m_chunkStart};
    m_samples.clear(); // keeps its storage for the next chunk
    m_trailingSilence = 0;
    m_speechSeconds = 0;
    m_peak = 0;
    return out;
}

void ChunkAccumulator::reset()
{
    // Swapping with an empty vector releases the storage, which `clear` would keep.
    std::vector<float>().swap(m_samples);
    m_trailingSilence = 0;
    m_speechSeconds = 0;
    m_peak = 0;
    m_chunkStart = 0;
    m_elapsed = 0;
    m_noiseFloor = m_options.absoluteFloor;
}
