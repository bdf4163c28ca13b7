#pragma once
// The settings page's pictures and its check group: the page in the window (light, dark, narrow, asking for
// a permission repair), each tab's groups, the on-device model group in its states, the Recording group's
// transcript-language row in three situations, the look chooser and the Google button; and the checks of the
// settings record's defaults and older records, the update e-mail address rules, the model order and the
// screen a recording takes. Both join the preview run.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <memory>
#include <vector>

namespace PreviewRenderer {

struct Fixture;

[[nodiscard]] std::vector<Render> settingsRenders(const std::shared_ptr<Fixture>& shared);
// Registered with the check runner once.
void registerSettingsChecks();

} // namespace PreviewRenderer
