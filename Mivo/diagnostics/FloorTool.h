#pragma once
// The developer floor tool ("--dev-floor recording spans.json [lines-out.json]"): transcribes a recording, builds
// the speaker floor from a speaking-spans file, names the other side's lines from it (cut where diarised voice
// changes or pitch confirm a change of holder), lets voice pitch name what the floor left, and prints the floor
// and the lines.
//
// Thread rule: main thread, once per launch; blocks while the engines work.
#include "library/TranscriptLine.h"
#include "speakers/VoiceRecords.h"

#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>
#include <vector>

namespace FloorTool {

// What the tool runs on; each may throw (a "failed: " line then ends the tool with status 1).
struct Services {
    std::function<bool()> modelInstalled;                                   // the speech model is on disk
    std::function<void()> loadModel;                                        // into an engine of the tool's own
    std::function<std::vector<TranscriptLine>(const QString& path)> transcribe; // in English
    // The call track's voice turns; empty: this build cannot diarise, and only pitch confirms cuts.
    std::function<std::vector<SpeakerNames::Turn>(const QString& path, int expected)> diarise;
    // The call track's 16 kHz samples between two times (seconds from its first sample).
    std::function<std::vector<float>(const QString& path, double from, double to)> read;
    std::optional<QString> firstName; // the user's ("MIVO_FIRST_NAME")
};

// The speech engine, the pitch reader and "MIVO_FIRST_NAME" of this build.
[[nodiscard]] Services standardServices();

// Prints to `out`; the process's exit status (1 without the speech model or after a "failed: " line, else 0).
int run(const QString& recording, const QString& spansPath, const std::optional<QString>& outputPath, QTextStream& out,
        const Services& services);

} // namespace FloorTool
