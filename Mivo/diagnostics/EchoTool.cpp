#include "diagnostics/EchoTool.h"

#include "capture/EchoRemover.h"
#include "base/MivoError.h"
#include "platform/FfmpegMovieFile.h"
#include "platform/FfmpegMovieReader.h"
#include "transcription/RecordingTracks.h"
#include "speech/ChunkAccumulator.h"

#include <algorithm>

namespace EchoTool {
namespace {

constexpr std::size_t kPiece = 160; // 10 ms at 16 kHz
constexpr std::size_t kFeed = 320;  // 20 ms into the chunker

void print(QTextStream& out, const QString& line)
{
    out << line << '\n';
    out.flush();
}

// All of one track as 16 kHz mono, gaps filled, in 60 s windows.
std::vector<float> readTrack(const QString& path, const FfmpegTrackInfo& track)
{
    std::unique_ptr<FfmpegAudioReader> reader;
    try {
        reader = std::make_unique<FfmpegAudioReader>(path, track.streamIndex);
    } catch (const FfmpegError& error) {
        throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + QString::fromUtf8(error.what()));
    }
    FfmpegAudioReader* r = reader.get();
    std::vector<float> all;
    TranscriptRedo::readWindows(
        [r] { return r->next(); }, 60, [&](const std::vector<float>& samples, double) { all.insert(all.end(), samples.begin(), samples.end()); }, {},
        [r]() -> std::optional<QString> {
            if (!r->failed())
                return std::nullopt;
            return r->error();
        });
    return all;
}

// One pass: the samples cut into speech chunks, each transcribed in English as soon as it is complete.
void pass(const QString& name, const std::vector<float>& samples, WhisperPool& pool, QTextStream& out)
{
    print(out, QStringLiteral("— ") + name + QStringLiteral(" —"));
    ChunkAccumulator chunks;
    const auto say = [&](const ChunkAccumulator::Chunk& chunk) {
        if (const auto heard = pool.transcribe(chunk.samples, QStringLiteral("en"), false))
            print(out, QString::asprintf("%6.1f  ", chunk.start) + heard->text);
    };
    for (std::size_t at = 0; at < samples.size(); at += kFeed) {
        if (const auto chunk = chunks.append(samples.data() + at, std::min(kFeed, samples.size() - at)))
            say(*chunk);
    }
    if (const auto chunk = chunks.flush())
        say(*chunk);
}

} // namespace

Sides read(const QString& recording)
{
    std::vector<FfmpegTrackInfo> tracks;
    try {
        tracks = TranscriptRedo::audioTracks(recording);
    } catch (const FfmpegError& error) {
        throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + QString::fromUtf8(error.what()));
    }
    const auto roles = TranscriptRedo::speakers(tracks);
    const auto call = std::find_if(roles.begin(), roles.end(), [](const auto& r) { return r.speaker == TranscriptRedo::Side::them; });
    if (call == roles.end())
        throw MivoError(QStringLiteral("This recording has no call audio."));
    // The microphone as captured: the raw track that players leave off, else the one microphone track there is.
    const auto raw = std::find_if(tracks.begin(), tracks.end(), [](const auto& t) { return !t.enabled; });
    const auto mic = std::find_if(roles.begin(), roles.end(), [](const auto& r) { return r.speaker == TranscriptRedo::Side::me; });
    if (raw == tracks.end() && mic == roles.end())
        throw MivoError(QStringLiteral("This recording has no microphone audio."));
    Sides sides;
    sides.call = readTrack(recording, call->track);
    sides.mic = readTrack(recording, raw != tracks.end() ? *raw : mic->track);
    return sides;
}

std::optional<std::vector<float>> removeEcho(const Sides& sides)
{
    const auto remover = EchoRemover::make(16000);
    if (!remover)
        return std::nullopt;
    const std::size_t n = std::min(sides.call.size(), sides.mic.size());
    std::vector<float> cleaned;
    for (std::size_t s = 0; s + kPiece < n; s += kPiece) {
        remover->heard(sides.call.data() + s, kPiece);
        const auto out = remover->cleaned(sides.mic.data() + s, kPiece);
        cleaned.insert(cleaned.end(), out.begin(), out.end());
    }
    return cleaned;
}

int run(const QString& recording, QTextStream& out, const WhisperPool::Options& engine)
{
    Sides sides;
    try {
        sides = read(recording);
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    const auto cleaned = removeEcho(sides);
    if (!cleaned) {
        print(out, QStringLiteral("echo remover didn't start"));
        return 1;
    }
    WhisperPool pool(engine);
    try {
        pool.load(WhisperPool::defaultVariant, [](double) {});
        pass(QStringLiteral("raw mic"), sides.mic, pool, out);
        pass(QStringLiteral("echo removed"), *cleaned, pool, out);
    } catch (const std::exception& e) {
        print(out, QStringLiteral("failed: ") + friendly(e));
        return 1;
    }
    return 0;
}

} // namespace EchoTool
