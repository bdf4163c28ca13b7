#pragma once
// The owner dashboard in the preview run: the sample statistics reply, the page's pictures (with data, dark, per
// range, without the data sources connected and without a password) and the check group of the statistics rules
// (which build fetches, where from, how the reply decodes, how the range compares and how the numbers read).
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"
#include "owner/OwnerAnalyticsData.h"

#include <vector>

namespace PreviewRenderer {

// A sample reply: every source ready and full of plausible numbers (connected), or the site and visitors with a
// trickle, sales and search off and no crashes block. Its days end today.
[[nodiscard]] OwnerAnalyticsData analyticsFixture(bool connected);
// "analytics", "analytics-dark", "analytics-month", "analytics-all", "analytics-not-connected",
// "analytics-no-password".
[[nodiscard]] std::vector<Render> analyticsRenders();
// The statistics checks; registered with the check runner once, right after the find-a-time checks.
void registerAnalyticsChecks();

} // namespace PreviewRenderer
