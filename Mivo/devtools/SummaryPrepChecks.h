#pragma once
// The behaviour checks of the summaries and of meeting preparation: speaker labels and owners for the model,
// transcript parts, filler points, stored summaries, names from addresses, company sites, the page digest, the
// preparation prompt and the talking-point clean-up. Every check builds its own values.
//
// Thread rule: main thread only.
namespace SummaryPrepChecks {
// Adds the group to the check runner once.
void add();
} // namespace SummaryPrepChecks
