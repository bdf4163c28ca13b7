#pragma once
// The first run's pictures and its check groups: the pages at both sizes, the signed-out account page, the
// sign-in help, the pages in a tall narrow window, the update toast, the first-run cards over Home, the access
// scene with screen recording blocked and the permission guide in its states; and the checks of which
// permissions are essential and asked for, the first-run step numbers, the access lists and the model the first
// run offers. Both join the preview run.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

namespace PreviewRenderer {

[[nodiscard]] std::vector<Render> onboardingRenders();
[[nodiscard]] std::vector<Render> permissionRenders();
// Registered with the check runner once.
void registerOnboardingChecks();

} // namespace PreviewRenderer
