#include "diagnostics/FileTranscription.h"

#include "transcription/engine/ChunkAccumulator.h"
#include "transcription/engine/LanguageTally.h"
#include "transcription/engine/WhisperPool.h"

#include <algorithm>

namespace FileTranscription {
namespace {

struct SideChunk {
    RecordingAudio::Side side;
    double offset; // the track's start on the recording's timeline
    ChunkAccumulator::Chunk chunk;
};

} // namespace

Result transcribe(const QString& path, const std::optional<QString>& language, WhisperPool& pool,
                  const std::function<void(double)>& progress)
{
    return transcribe(RecordingAudio::read(path), language, pool, progress);
}

Result transcribe(const std::vector<RecordingAudio::Track>& tracks, const std::optional<QString>& language,
                  WhisperPool& pool, const std::function<void(double)>& progress)
{
    std::vector<SideChunk> chunks;
    for (const RecordingAudio::Track& track : tracks) {
        ChunkAccumulator accumulator;
        const size_t piece = 320; // 20 ms
        for (size_t at = 0; at < track.samples.size(); at += piece) {
            const size_t n = std::min(piece, track.samples.size() - at);
            if (auto chunk = accumulator.append(track.samples.data() + at, n))
                chunks.push_back({track.side, track.start, std::move(*chunk)});
        }
        if (auto chunk = accumulator.flush())
            chunks.push_back({track.side, track.start, std::move(*chunk)});
    }
    std::stable_sort(chunks.begin(), chunks.end(), [](const SideChunk& a, const SideChunk& b) {
        return a.offset + a.chunk.start < b.offset + b.chunk.start;
    });

    Result result;
    result.language = language;
    if (!result.language && !chunks.empty()) {
        LanguageTally tally;
        for (const SideChunk& c : chunks) {
            const auto [code, confidence] = pool.detectLanguage(c.chunk.samples);
            tally.add(code, confidence, double(c.chunk.samples.size()) / 16000.0);
            if (tally.decided())
                break;
        }
        result.language = tally.decided() ? tally.decided() : tally.leader();
    }
    const QString decodeAs = result.language.value_or(QStringLiteral("en"));
    size_t done = 0;
    for (const SideChunk& c : chunks) {
        if (const auto heard = pool.transcribe(c.chunk.samples, decodeAs, true)) {
            Line line;
            line.speaker = c.side;
            line.start = c.offset + c.chunk.start;
            line.text = heard->text;
            for (const TranscriptWord& w : heard->words)
                line.words.push_back({w.w, w.s + line.start, w.e + line.start});
            result.lines.push_back(std::move(line));
        }
        if (progress)
            progress(double(++done) / double(chunks.size()));
    }
    return result;
}

} // namespace FileTranscription
