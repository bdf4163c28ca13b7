#pragma once
#include "devtools/PreviewRenderer.h"

#include <memory>
#include <vector>

// The whiteboard's pictures ("whiteboard-empty" and "whiteboard", the sketch of two strokes) and its check groups:
// the drawing over a file's picture and the board's opening size, eraser, undo and redo. Both join the preview run.
//
// Thread rule: main thread only.
namespace PreviewRenderer {
struct Fixture;

[[nodiscard]] std::vector<Render> whiteboardRenders(const std::shared_ptr<Fixture>& shared);
void registerWhiteboardChecks();

} // namespace PreviewRenderer
