#include "diagnostics/RecordingAudio.h"

#include "base/MivoError.h"
#include "transcription/RecordingTracks.h"

#include <algorithm>
#include <cmath>

namespace RecordingAudio {
namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw MivoError(QStringLiteral("Couldn't read the recording's sound: ") + reason);
}

} // namespace

std::vector<std::pair<int, Side>> sides(const std::vector<std::pair<bool, int>>& tracks)
{
    // The same rule as a stored take's tracks; the stream index carries each track's position back.
    std::vector<FfmpegTrackInfo> infos;
    for (int i = 0; i < int(tracks.size()); ++i) {
        FfmpegTrackInfo info;
        info.streamIndex = i;
        info.kind = FfmpegTrackInfo::Kind::audio;
        info.enabled = tracks[size_t(i)].first;
        info.channels = tracks[size_t(i)].second;
        infos.push_back(info);
    }
    std::vector<std::pair<int, Side>> out;
    for (const TranscriptRedo::TrackRole& role : TranscriptRedo::speakers(infos))
        out.emplace_back(role.track.streamIndex, role.speaker);
    return out;
}

std::vector<Track> read(const QString& path)
{
    std::vector<FfmpegTrackInfo> tracks;
    try {
        tracks = TranscriptRedo::audioTracks(path);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    // A movie marks its enabled tracks as default; a file that marks none (a WAV, say) has every track enabled.
    if (std::none_of(tracks.begin(), tracks.end(), [](const FfmpegTrackInfo& t) { return t.enabled; }))
        for (FfmpegTrackInfo& t : tracks)
            t.enabled = true;

    std::vector<Track> out;
    for (const TranscriptRedo::TrackRole& role : TranscriptRedo::speakers(tracks)) {
        Track track;
        track.side = role.speaker;
        track.channels = role.track.channels;
        try {
            FfmpegAudioReader reader(path, role.track.streamIndex);
            bool first = true;
            while (auto block = reader.next()) {
                if (first) {
                    track.start = std::isnan(block->start) ? 0 : block->start;
                    first = false;
                }
                track.samples.insert(track.samples.end(), block->samples.begin(), block->samples.end());
            }
            if (reader.failed())
                fail(reader.error());
        } catch (const MivoError&) {
            throw;
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
        out.push_back(std::move(track));
    }
    return out;
}

} // namespace RecordingAudio
