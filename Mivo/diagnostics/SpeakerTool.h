#pragma once
// The developer speaker tool ("--dev-speakers recording [expected voices]"): diarises a recording's call track
// and prints the voices' totals and the first 40 turns.
//
// Thread rule: main thread, once per launch; blocks while the diarisation runs.
#include "speakers/SpeakerFinder.h"

#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

namespace SpeakerTool {

struct Services {
    std::function<bool()> bundled;                                                    // SpeakerFinder::isBundled
    std::function<SpeakerFinder::Heard(const QString& path, std::optional<int>)> listen; // may throw
    std::function<double()> seconds;                                                  // a monotonic clock
};
[[nodiscard]] Services standardServices();

// Prints to `out`; the process's exit status (1 when this build cannot diarise or after a "failed: " line,
// else 0).
int run(const QString& recording, std::optional<int> expected, QTextStream& out, const Services& services);

} // namespace SpeakerTool
