#pragma once
// The island's pictures and its check groups: the island collapsed, with its notices, open during a take, with
// the click hint and with the join reminder; and the checks of its sizes, its fold and its retirement after a
// meeting. Both join the preview run.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

namespace PreviewRenderer {
struct Fixture;

// The island armed for the meeting being recorded (else the open workspace's, else none), collapsed.
Fixture& collapsedIsland(Fixture& fixture);
// The island open on the script, 260 points tall, for the next meeting's workspace; unless `recording`, the capture
// is idle with no lines and no elapsed time.
Fixture& expandedIsland(Fixture& fixture, bool recording);

// "island-collapsed", "island-notice", the three microphone and recording notices, "island-expanded",
// "island-click-hint" and "island-join-reminder".
[[nodiscard]] std::vector<Render> islandRenders();
// "notch-genie.png" in `folder`: four frames of the genie pouring a sample board into the notch (progress 0, 0.35,
// 0.65 and 0.9), 16 points apart under a notch mark, drawn by the genie's CPU path; checks on the way that the
// genie starts with the whole board and leaves none of it.
void renderGenie(const QString& folder);
// The notch size, fold and lifecycle checks; registered with the check runner once.
void registerIslandChecks();

} // namespace PreviewRenderer
