#pragma once
#include "library/Models.h"
#include "library/TranscriptLine.h"
#include "summaries/MeetingSummary.h"

#include <memory>
#include <vector>

// The sample content the preview fixtures and the self-checks share: the summary of the sample design review,
// the live transcript of the sample call, and the seven files and links of the prepared workspace. One story:
// the sample contact and the product team review the onboarding funnel and move mobile verification to a
// follow-up e-mail.
//
// Thread rule: any thread; the summary and the transcript are made once and never change.
namespace PreviewRenderer {

[[nodiscard]] const MeetingSummary& sampleSummary();
[[nodiscard]] const std::vector<TranscriptLine>& sampleTranscript();
// Seven new resources on every call (new ids, added now, no pin, no meeting), for the caller to store.
[[nodiscard]] std::vector<std::unique_ptr<Resource>> sampleResources();

} // namespace PreviewRenderer
