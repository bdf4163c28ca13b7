#pragma once
// The movie player's part of the preview run: the action row under the player ("playback-actions") and the
// check group of which transcript line the player lights.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

namespace PreviewRenderer {

// "playback-actions".
[[nodiscard]] std::vector<Render> playbackRenders();
// The lit-line checks; registered with the check runner once.
void registerPlaybackChecks();

} // namespace PreviewRenderer
