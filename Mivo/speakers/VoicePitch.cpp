/*
 * Measures the median pitch of pieces of call audio and uses it in two ways: `confirmed` keeps the
 * cuts across which the pitch changes, and `names` gives unnamed lines the name with clearly the
 * nearest pitch. Both take audio through a Reader, and a piece that cannot be read counts as one
 * without a pitch. `names` first collects pitches per name, reduces each list to one reference,
 * then compares the remaining lines with these. Its path overload plugs in `read`, which walks the
 * track from its first block for each piece.
 */
#include "speakers/VoicePitch.h"

#include "platform/FfmpegMovieReader.h"
#include "transcription/RecordingTracks.h"

#include <algorithm>
#include <cmath>

namespace VoicePitch {
namespace {

// The piece of a line from its first word's start to its last word's end.
std::optional<SpeakerFloor::Range> piece(const TranscriptLine& line)
{
    if (!line.words || line.words->empty())
        return std::nullopt;
    return SpeakerFloor::Range{line.words->front().s, line.words->back().e};
}

// A throwing reader costs only its own piece, so one failed read cannot end a whole naming pass.
// The samples are taken to be at kRate, which a reader must deliver.
std::optional<double> measure(const Reader& reader, double from, double to)
{
    try {
        return median(reader(from, to), kRate);
    } catch (...) {
        return std::nullopt;
    }
}

// `values` must not be empty. An even count gives the higher of the two middle values, so {100,
// 110, 120, 130} gives 120, a pitch that was really measured.
double upperMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

std::vector<double> confirmed(const std::vector<SpeakerFloor::Cut>& cuts, const Reader& reader)
{
    const auto pitch = [&](const SpeakerFloor::Range& r) -> std::optional<double> {
        // At 16 kHz, 0.2 s is 3200 samples, which gives `median` 15 frames to find its 6 voiced
        // ones in.
        if (r.end - r.start < 0.2)
            return std::nullopt;
        return measure(reader, r.start, r.end);
    };
    std::vector<double> out;
    for (const SpeakerFloor::Cut& cut : cuts) {
        const auto before = pitch(cut.before);
        if (!before)
            continue;
        const auto after = pitch(cut.after);
        // Dividing by the lower pitch makes a rise and a fall count alike: 100 and 115 Hz differ
        // by 0.15 and keep the cut, 200 and 220 Hz by 0.1 and do not.
        if (after && std::abs(*before - *after) / std::min(*before, *after) >= 0.12)
            out.push_back(cut.at);
    }
    return out;
}

std::vector<float> read(const QString& path, double from, double to)
{
    const auto roles = TranscriptRedo::speakers(TranscriptRedo::audioTracks(path));
    const auto call = std::find_if(roles.begin(), roles.end(),
                                   [](const TranscriptRedo::TrackRole& r) { return r.speaker == TranscriptRedo::Side::them; });
    if (call == roles.end())
        return {};
    FfmpegAudioReader reader(path, call->track.streamIndex);
    std::vector<float> out;
    std::optional<double> t0;
    while (auto block = reader.next()) {
        // A block without a finite start time is placed at 0.
        const double start = std::isfinite(block->start) ? block->start : 0.0;
        // The first block's time is the origin, so a track that begins at 2.5 s is read from 3.5 s
        // when `from` is 1.
        if (!t0)
            t0 = start;
        const double first = *t0 + std::max(from, 0.0);
        const double last = *t0 + to;
        if (start >= last)
            break;
        // Sample i of the block lies at start + i / rate; keep those inside [first, last).
        const auto n = qsizetype(block->samples.size());
        // Rounding both bounds up the same way lets adjoining ranges meet without sharing or
        // losing a sample. The clamp covers blocks that begin after `first` or end before it.
        const auto begin = std::clamp<qsizetype>(qsizetype(std::ceil((first - start) * kRate)), 0, n);
        const auto end = std::clamp<qsizetype>(qsizetype(std::ceil((last - start) * kRate)), 0, n);
        if (end > begin)
            out.insert(out.end(), block->samples.begin() + begin, block->samples.begin() + end);
    }
    return out;
}

std::optional<double> median(const std::vector<float>& x, int rate)
{
    // At 16 kHz this gives frames of 640 samples, a hop of 160 and lags from 40 to 228. Each frame
    // also reads `longest` samples past its end, hence the bound of frame + longest here and in
    // the loop.
    const int frame = int(rate * 0.04);
    const int hop = int(rate * 0.01);
    const int shortest = rate / 400;
    const int longest = rate / 70;
    const auto count = qsizetype(x.size());
    // Rates below 100 would make the hop 0, and the loop would never advance.
    if (hop < 1 || count < frame + longest)
        return std::nullopt;
    std::vector<double> pitches;
    for (qsizetype s = 0; s + frame + longest <= count; s += hop) {
        float energy = 0;
        for (int j = 0; j < frame; ++j)
            energy += x[s + j] * x[s + j];
        // Mean square 1e-5 is an RMS level of about 0.003. The negated test also skips frames
        // whose energy is NaN.
        if (!(energy / float(frame) > 1e-5f))
            continue;
        float best = 0;
        int bestLag = 0;
        for (int lag = shortest; lag <= longest; ++lag) {
            float c = 0, e = 0;
            const float* a = x.data() + s;
            const float* b = a + lag;
            for (int j = 0; j < frame; ++j) {
                c += a[j] * b[j];
                e += b[j] * b[j];
            }
            // Dividing by the energy of both windows keeps the score independent of loudness. The
            // small-value branch avoids dividing by zero when the shifted window is silent.
            const float n = std::sqrt(energy * e);
            const float score = n < 1e-9f ? c / 1e-9f : c / n;
            // On equal scores the shorter lag stays: a 200 Hz tone repeats at lags 80 and 160, and
            // keeping 80 avoids reporting 100 Hz.
            if (score > best) {
                best = score;
                bestLag = lag;
            }
        }
        // Below 400 Hz sample rate `shortest` is 0, and lag 0 matches itself perfectly; the lag
        // test keeps that out of the division.
        if (best > 0.6f && bestLag >= 1)
            pitches.push_back(double(rate) / bestLag);
    }
    if (pitches.size() < 6)
        return std::nullopt;
    return upperMedian(std::move(pitches));
}

// With a floor given, references come from its stretches alone; `known` then only marks lines that
// need no name.
std::map<QUuid, QString> names(const std::vector<TranscriptLine>& lines, const std::map<QUuid, QString>& known,
                               const Reader& reader, const std::vector<SpeakerFloor::Stretch>& floor)
{
    using Speaker = TranscriptLine::Speaker;
    // Keyed in first-measured order, so equal distances keep a fixed order.
    std::vector<std::pair<QString, std::vector<double>>> samples;
    // Finds the name's list or appends an empty one. Appending may move the lists, so a returned
    // reference must not be held across a call with a new name.
    const auto listOf = [&](const QString& name) -> std::vector<double>& {
        for (auto& [n, values] : samples)
            if (n == name)
                return values;
        return samples.emplace_back(name, std::vector<double>{}).second;
    };
    if (!floor.empty()) {
        for (const TranscriptLine& line : lines) {
            if (line.speaker != Speaker::them)
                continue;
            for (const SpeakerFloor::Stretch& stretch : floor) {
                // Ten pitches per name are enough here, and eight in the branch below, which
                // bounds the number of reads.
                if (listOf(stretch.name).size() >= 10)
                    continue;
                // Only words wholly inside the stretch count, so a word that crosses into another
                // speaker's stretch is left out.
                std::optional<double> from, to;
                for (const TranscriptWord& w : line.words.value_or(std::vector<TranscriptWord>{}))
                    if (w.s >= stretch.start && w.e <= stretch.end) {
                        if (!from)
                            from = w.s;
                        to = w.e;
                    }
                if (!from || *to - *from < 0.8)
                    continue;
                if (const auto pitch = measure(reader, *from, *to))
                    listOf(stretch.name).push_back(*pitch);
            }
        }
    } else {
        for (const TranscriptLine& line : lines) {
            const auto name = known.find(line.id);
            if (line.speaker != Speaker::them || name == known.end() || listOf(name->second).size() >= 8)
                continue;
            const auto p = piece(line);
            if (!p || p->end - p->start < 0.4)
                continue;
            if (const auto pitch = measure(reader, p->start, p->end))
                listOf(name->second).push_back(*pitch);
        }
    }
    std::vector<std::pair<QString, double>> references;
    // A name whose reads all failed has an empty list, which `upperMedian` cannot take.
    for (const auto& [name, values] : samples)
        if (!values.empty())
            references.emplace_back(name, upperMedian(values));
    // The comparison below reads the two nearest distances, so it needs two references.
    if (references.size() < 2)
        return {};

    std::map<QUuid, QString> out;
    for (const TranscriptLine& line : lines) {
        if (line.speaker != Speaker::them || known.count(line.id) || line.byHand.value_or(false))
            continue;
        const auto p = piece(line);
        if (!p || p->end - p->start < 0.4)
            continue;
        const auto pitch = measure(reader, p->start, p->end);
        if (!pitch)
            continue;
        std::vector<std::pair<double, QString>> distances;
        for (const auto& [name, reference] : references)
            distances.emplace_back(std::abs(reference - *pitch) / reference, name);
        std::stable_sort(distances.begin(), distances.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // The nearest must be close and the runner-up clearly farther. At 126 Hz, references 120
        // and 200 give 0.05 and 0.37, above the needed 0.115, so the line is named; 120 and 130
        // give 0.05 and 0.031, below the needed 0.086, so it stays unnamed.
        if (distances[0].first <= 0.15 && distances[1].first >= 1.5 * distances[0].first + 0.04)
            out[line.id] = distances[0].second;
    }
    return out;
}

std::map<QUuid, QString> names(const std::vector<TranscriptLine>& lines, const std::map<QUuid, QString>& known,
                               const QString& path, const std::vector<SpeakerFloor::Stretch>& floor)
{
    return names(lines, known, [&path](double from, double to) { return read(path, from, to); }, floor);
}

} // namespace VoicePitch
