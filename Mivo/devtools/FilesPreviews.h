#pragma once
#include "devtools/PreviewRenderer.h"

#include <vector>

// The viewer's picture ("viewer-missing-file": a sample file that is not in the media folder) and the check
// groups of copying and undo, merged take files and deletion. Both join the preview run.
//
// Thread rule: main thread only.
namespace PreviewRenderer {

[[nodiscard]] std::vector<Render> viewerRenders();
void registerFilesChecks();

} // namespace PreviewRenderer
