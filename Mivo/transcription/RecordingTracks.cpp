#include "transcription/RecordingTracks.h"
#include "capture/CaptureService.h"
#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/FfmpegMovieFile.h"
#include <algorithm>
#include <cmath>
#include <set>

namespace TranscriptRedo {

namespace {
// The window buffer is reserved once, for at most 600 s.
constexpr std::int64_t kMaxReserve = 9'600'000;
} // namespace

std::vector<TrackRole> speakers(const std::vector<FfmpegTrackInfo>& audioTracks)
{
    std::vector<FfmpegTrackInfo> kept;
    for (const auto& track : audioTracks)
        if (track.enabled)
            kept.push_back(track);
    std::set<int> counts;
    for (const auto& track : kept)
        counts.insert(track.channels);
    const bool byChannels = counts.size() >= 2 || kept.size() == 1;
    std::vector<TrackRole> roles;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Side side = byChannels ? (kept[i].channels > 1 ? Side::them : Side::me)
                                     : (i == 0 ? Side::them : Side::me);
        roles.push_back({kept[i], side});
    }
    return roles;
}

bool hasRawMic(const std::vector<FfmpegTrackInfo>& audioTracks)
{
    return std::any_of(audioTracks.begin(), audioTracks.end(), [](const auto& track) { return !track.enabled; });
}

std::vector<FfmpegTrackInfo> audioTracks(const QString& path)
{
    std::vector<FfmpegTrackInfo> audio;
    bool video = false;
    for (const auto& track : ffmpegMovieTracks(path)) {
        if (track.kind == FfmpegTrackInfo::Kind::audio)
            audio.push_back(track);
        video = video || track.kind == FfmpegTrackInfo::Kind::video;
    }
    // A plain sound file (a WAV, say) marks no track as enabled: all of its tracks are. A movie's marks hold.
    if (!video && std::none_of(audio.begin(), audio.end(), [](const auto& track) { return track.enabled; }))
        for (auto& track : audio)
            track.enabled = true;
    return audio;
}

CallSamples::CallSamples(const QString& path, const FfmpegTrackInfo& track)
{
    try {
        m_reader = std::make_unique<FfmpegAudioReader>(path, track.streamIndex);
    } catch (const FfmpegError&) {
        throw MivoError(QStringLiteral("Couldn't read the call's sound."));
    }
    FfmpegAudioReader* reader = m_reader.get();
    m_source = [reader] { return reader->next(); };
}

CallSamples::CallSamples(BlockSource source) : m_source(std::move(source)) {}

CallSamples::~CallSamples()
{
    if (m_reader)
        m_reader->cancel();
}

bool CallSamples::readBlock()
{
    if (m_exhausted)
        return false;
    auto block = m_source();
    if (!block) {
        m_exhausted = true;
        return false;
    }
    ++m_blocksRead;
    const bool finite = std::isfinite(block->start);
    if (!m_start)
        m_start = finite ? block->start : 0.0;
    if (finite) {
        const double end = *m_start + double(m_pending.size()) / kRate;
        const double gap = block->start - end;
        if (gap > 0.05)
            m_pending.insert(m_pending.end(), std::size_t(gap * kRate), 0.0f);
    }
    m_pending.insert(m_pending.end(), block->samples.begin(), block->samples.end());
    return true;
}

std::vector<float> CallSamples::samples(double from, int count)
{
    const double t = from;
    const auto n = std::size_t(std::max(count, 0));
    while (!m_start || t + double(n) / kRate > *m_start + double(m_pending.size()) / kRate) {
        if (!readBlock()) {
            if (!m_start)
                return std::vector<float>(n, 0.0f);
            break;
        }
    }
    // Samples before the request are no longer needed.
    const auto drop = std::size_t(std::clamp<double>(std::trunc((t - *m_start) * kRate), 0.0, double(m_pending.size())));
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(drop));
    *m_start += double(drop) / kRate;

    std::vector<float> answer;
    answer.reserve(n);
    const auto lead = std::size_t(std::clamp<double>(std::trunc((*m_start - t) * kRate), 0.0, double(n)));
    answer.assign(lead, 0.0f);
    const std::size_t take = std::min(n - answer.size(), m_pending.size());
    answer.insert(answer.end(), m_pending.begin(), m_pending.begin() + std::ptrdiff_t(take));
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(take));
    *m_start += double(take) / kRate;
    answer.resize(n, 0.0f);
    return answer;
}

void readWindows(const BlockSource& source, double window, const WindowHandler& handle, std::stop_token stop,
                 const std::function<std::optional<QString>()>& failure)
{
    const auto W = std::size_t(std::max<std::int64_t>(std::int64_t(window * kRate), 1));
    std::vector<float> buffer;
    buffer.reserve(std::size_t(std::min<std::int64_t>(std::int64_t(W), kMaxReserve)));
    std::int64_t handedOut = 0;
    std::optional<double> origin;

    auto handOut = [&] {
        handle(buffer, *origin + double(handedOut) / kRate);
        handedOut += std::int64_t(buffer.size());
        buffer.clear();
    };
    // Appends in slices that stop at a full window.
    auto append = [&](const float* data, std::size_t count, bool zeros) {
        while (count > 0) {
            const std::size_t take = std::min(count, W - buffer.size());
            if (zeros)
                buffer.insert(buffer.end(), take, 0.0f);
            else
                buffer.insert(buffer.end(), data, data + take);
            if (!zeros)
                data += take;
            count -= take;
            if (!buffer.empty() && buffer.size() >= W)
                handOut();
        }
    };

    while (auto block = source()) {
        if (stop.stop_requested())
            throw Cancelled();
        const bool finite = std::isfinite(block->start);
        if (!origin)
            origin = finite ? block->start : 0.0;
        if (finite) {
            std::int64_t gap = std::int64_t((block->start - *origin) * kRate) - (handedOut + std::int64_t(buffer.size()));
            while (gap > kGapSamples) {
                const std::int64_t piece = std::min(gap, kZeroPiece);
                append(nullptr, std::size_t(piece), true);
                gap -= piece;
            }
        }
        append(block->samples.data(), block->samples.size(), false);
    }
    if (failure) {
        if (auto reason = failure())
            throw MivoError(QStringLiteral("Couldn't read the recording's sound: ")
                            + (reason->isEmpty() ? QStringLiteral("unknown") : *reason));
    }
    if (!buffer.empty())
        handOut();
}

void readCallTrack(const QString& path, double window, Side side, const WindowHandler& handle, std::stop_token stop)
{
    const auto roles = speakers(audioTracks(path));
    const auto role = std::find_if(roles.begin(), roles.end(), [&](const auto& r) { return r.speaker == side; });
    if (role == roles.end())
        throw MivoError(side == Side::them ? QStringLiteral("This recording has no call audio.")
                                           : QStringLiteral("This recording has no microphone audio."));
    std::unique_ptr<FfmpegAudioReader> reader;
    try {
        reader = std::make_unique<FfmpegAudioReader>(path, role->track.streamIndex);
    } catch (const FfmpegError& error) {
        throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + QString::fromUtf8(error.what()));
    }
    FfmpegAudioReader* r = reader.get();
    readWindows([r] { return r->next(); }, window, handle, std::move(stop),
                [r]() -> std::optional<QString> {
                    if (!r->failed())
                        return std::nullopt;
                    return r->error();
                });
}

namespace {
// The first 60 characters of a line's text, in double quotation marks, for the log.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text.left(60) + QLatin1Char('"');
}
} // namespace

std::vector<TranscriptLine> merged(const std::vector<TranscriptLine>& lines)
{
    std::vector<TranscriptLine> calls;
    for (const auto& line : lines)
        if (line.speaker == Side::them)
            calls.push_back(line);
    std::vector<TranscriptLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        if (line.speaker == Side::them) {
            out.push_back(line);
            continue;
        }
        // Only a line without a word list is weighed whole; one with words goes through the word filter alone.
        if (!line.words && std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return CaptureService::isEcho(line, call); })) {
            qCInfo(lcRedo).noquote() << QStringLiteral("dropped mic echo — ") + quoted(line.text);
            continue;
        }
        auto kept = CaptureService::withoutEcho(line, calls);
        if (!kept) {
            qCInfo(lcRedo).noquote() << QStringLiteral("mic ") + quoted(line.text) + QStringLiteral(" → dropped");
            continue;
        }
        if (kept->text != line.text)
            qCInfo(lcRedo).noquote() << QStringLiteral("mic ") + quoted(line.text) + QStringLiteral(" → ") + quoted(kept->text);
        out.push_back(std::move(*kept));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return out;
}

} // namespace TranscriptRedo
