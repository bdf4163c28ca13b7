#pragma once
// The settings page's pictures: the page in the window (light, dark, narrow, asking for a permission repair),
// each tab's groups, the on-device model group in its states, the Recording group's transcript-language row in
// three situations, the look chooser and the Google button.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <memory>
#include <vector>

namespace PreviewRenderer {

struct Fixture;

[[nodiscard]] std::vector<Render> settingsRenders(const std::shared_ptr<Fixture>& shared);

} // namespace PreviewRenderer
