#pragma once
// Voice pitch of stretches of a take's call audio, and the naming of unnamed other-side lines by the name whose
// reference pitch is clearly the nearest. References come from the floor's stretches or from lines whose
// speaker is known. Needs no models.
//
// Thread rule: any thread (speaker finding's task, off the main thread); nothing is shared between calls. Each
// read opens the recording afresh.
#include "library/TranscriptLine.h"
#include "speakers/SpeakerFloor.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace VoicePitch {

inline constexpr int kRate = 16000;

// The call track's samples (16 kHz mono float) from `from` to `to`, seconds counted from the track's first
// sample; a start below 0 reads from the first sample. No call track, or nothing decoded: an empty list. Throws
// FfmpegError when the movie cannot be opened.
[[nodiscard]] std::vector<float> read(const QString& path, double from, double to);
// The median pitch in hertz (40 ms frames, 10 ms hop, autocorrelation over 70–400 Hz), or none with fewer than 6
// voiced frames.
[[nodiscard]] std::optional<double> median(const std::vector<float>& samples, int rate);

// How `names` reads a stretch; may throw (that piece is then skipped). `read` over the file in use.
using Reader = std::function<std::vector<float>(double from, double to)>;

// The times of the cuts whose pitch changes by at least 0.12 of the lower pitch across them: a pitch is the
// median over the stretch before or after a cut, read only for stretches of 0.2 s or more; a stretch without one
// (too short, a failed read, too few voiced frames) passes the cut over.
[[nodiscard]] std::vector<double> confirmed(const std::vector<SpeakerFloor::Cut>& cuts, const Reader& reader);

// Newly named other-side lines by id: neither known, nor named by hand, nor without words. An empty result with
// fewer than two reference names.
[[nodiscard]] std::map<QUuid, QString> names(const std::vector<TranscriptLine>& lines, const std::map<QUuid, QString>& known,
                                             const Reader& reader, const std::vector<SpeakerFloor::Stretch>& floor);
[[nodiscard]] std::map<QUuid, QString> names(const std::vector<TranscriptLine>& lines, const std::map<QUuid, QString>& known,
                                             const QString& path, const std::vector<SpeakerFloor::Stretch>& floor);

} // namespace VoicePitch
