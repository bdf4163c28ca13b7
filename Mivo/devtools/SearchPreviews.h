#pragma once
// The search interface in the developer modes: the preview pane's pictures of the preview run (a recent meeting,
// a document page, a moment, talking points, the marked page and the smart-search offer), the search checks of
// the self-check run (whole-word terms and marks, the moment a note stands for, strong and weaker hits, a
// transcript hit's reason), and the separate pass of "--dev-search-previews" that draws the panel in each of its
// states, the hero and the settings block, then checks that listing the library's sources changes nothing and
// leaves the meeting being recorded out.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

namespace PreviewRenderer {

// "search-preview-meeting", "search-preview-meeting-dark", "search-preview-file", "search-preview-moment",
// "search-preview-talking-points", "search-preview-page", "search-smart-offer".
[[nodiscard]] std::vector<Render> searchRenders();
// The search checks; registered with the check runner once.
void registerSearchChecks();

} // namespace PreviewRenderer

namespace SearchPreviews {

// Draws the 26 pictures into `folder` (made when missing), runs the two library checks and prints the pass line.
// A failing check ends the process with status 1. Returns the number of pictures.
int render(const QString& folder);

} // namespace SearchPreviews
