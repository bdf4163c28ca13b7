#pragma once
// Diarisation of a take's call track: the track is read in windows, a diarisation runner finds the speakers of
// each window, and each window's speakers are matched to the voices met in earlier windows by their centroids.
// Returns the voice turns on the track's timeline and one centroid per voice (the first window's centroid of that
// voice, never averaged). What the voices are called is decided elsewhere (SpeakerNames).
//
// Usage (off the main thread; speaker finding awaits it):
//
//     if (SpeakerFinder::isBundled()) {
//         auto heard = SpeakerFinder::listen(moviePath, expectedVoices);   // throws as readCallTrack does
//         ... heard.turns, heard.centroids
//     }
//
// The standard runner is our own voice-feature clustering (VoiceClusters.h), which needs no model files; a
// model-backed runner can be handed to `listen` in its place.
//
// Thread rule: any thread; nothing is shared between calls. A runner lives for one call.
#include "speakers/VoiceRecords.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace SpeakerFinder {

// Tuning read from "MIVO_SPEAKERS": four comma-separated values (window seconds, segmentation workers,
// embedding workers, "1" for full redundancy).
struct Tuning {
    double windowSeconds = 300;
    int segmenterWorkers = 1;
    int embedderWorkers = 1;
    bool fullRedundancy = false;
    bool operator==(const Tuning&) const = default;

    // Freshly read from the environment at each call.
    [[nodiscard]] static Tuning current();
    // The rules of `current` over one value (none: unset). A window that is not finite or under 1 s gives the
    // defaults, as the track reader needs whole windows of at least one second.
    [[nodiscard]] static Tuning parse(const std::optional<QString>& value);
};

// The folder where model files of a model-backed runner would lie: "SpeakerModels" in the program's shipped
// data (base/AppFolders.h).
[[nodiscard]] QString folder();
// Whether `folder` holds the three model subfolders ("speaker_segmenter", "speaker_embedder",
// "speaker_clusterer"), each with at least one entry; read from the file system at each call.
[[nodiscard]] bool modelsPresent(const QString& folder);
// Whether this build's standard runner can diarise: always, as it needs no model files.
[[nodiscard]] bool isBundled();

// One speaker segment of one window, seconds from the window's first sample.
struct Segment {
    std::optional<int> speaker;
    float start = 0;
    float end = 0;
};

// What a runner finds in one window: its segments in order, and one centroid per speaker id (in no set order).
struct Diarisation {
    std::vector<Segment> segments;
    std::vector<std::pair<int, std::vector<float>>> centroids;
};

// A diarisation runner for one call of `listen`. `diarise` may throw; its failure ends the listening.
class Runner {
public:
    virtual ~Runner() = default;
    // 16 kHz mono samples of one window; `speakers`: the number of speakers to find, or none to estimate it.
    [[nodiscard]] virtual Diarisation diarise(const std::vector<float>& samples, std::optional<int> speakers) = 0;
    // Releases what the runner loaded; called once, off the listening thread, after the last window.
    virtual void unload() {}
};

// Makes the runner of one call; may throw (the error then leaves `listen` unchanged).
using RunnerFactory = std::function<std::unique_ptr<Runner>(const Tuning&)>;
// The standard runner: voice-feature clustering with the tuning's worker counts.
[[nodiscard]] RunnerFactory standardRunner();

struct Heard {
    std::vector<SpeakerNames::Turn> turns;           // in window order, within a window in the runner's order
    std::map<int, std::vector<float>> centroids;     // voice number → centroid; a voice may have none
};

// The working state of one call: what the windows so far produced.
struct Listening {
    Heard heard;
    int nextVoice = 0;
    // Adds one window's diarisation found at `offset` seconds on the track's timeline: each speaker with a
    // centroid joins the nearest earlier voice under cosine distance 0.5, else becomes a new voice; a segment
    // without a speaker is dropped; a speaker without a centroid gets a new voice without a centroid.
    void add(const Diarisation& window, double offset);
};

// Diarises the call track of the movie at `path` with the tuning of the environment. Throws what the runner's
// creation throws, MivoError "This recording has no call audio." and the reader's other errors,
// TranscriptRedo::Cancelled when `stop` is requested, and a window's diarisation error.
[[nodiscard]] Heard listen(const QString& path, std::optional<int> expected, std::stop_token stop = {});
[[nodiscard]] Heard listen(const QString& path, std::optional<int> expected, const RunnerFactory& makeRunner,
                           std::stop_token stop = {});

} // namespace SpeakerFinder
