#pragma once
// The meeting page in the preview run: the Overview (with history, with a preparation prompt ready, narrow and
// dark), the Teleprompter tab, the Summary tab over the preview summary and over a stored one (also in a wide
// window), while a summary is written in parts, while it waits for the call to end, and a transcript too short to
// summarise.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <memory>
#include <vector>

namespace PreviewRenderer {

struct Fixture;

// "workspace-overview", "workspace-preparation-ready", "workspace-teleprompter", "workspace-summary",
// "workspace-summary-saved", "wide-workspace-summary", "narrow-workspace", "workspace-summary-writing",
// "workspace-summary-waiting", "summary-too-short", "workspace-dark".
[[nodiscard]] std::vector<Render> workspaceRenders(const std::shared_ptr<Fixture>& shared);
// The checks of the calendar removal's wording, of what marks a meeting prepared, of what counts as an earlier
// meeting's history and of the last-meeting brief; registered with the check runner once.
void registerWorkspaceChecks();

} // namespace PreviewRenderer
