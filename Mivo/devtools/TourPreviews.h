#pragma once
// The setup tour's pictures and its check groups: the tour's layer over the pages (the start card and the seven
// places the tour points at), each stop's card and the tried shortcuts card, the pretend call on the island at
// its three stops, Home's offer of the tour in both appearances; and the checks of the tour's keys, stops, places,
// pretend call and search, of its finish and replay and the card's placement, and of the sample meeting.
//
// Thread rule: main thread only.
#include "devtools/PreviewRenderer.h"

#include <vector>

namespace PreviewRenderer {

// "tour-start", "tour-card-<n>-<stop>", "tour-card-4-tried" and "tour-<stop>" for the seven places.
[[nodiscard]] std::vector<Render> tourLayerRenders();
// "tour-call-transcript", "tour-call-files", "tour-call-script".
[[nodiscard]] std::vector<Render> tourCallRenders();
// "home-tour-offer" and "home-tour-offer-dark".
[[nodiscard]] std::vector<Render> tourOfferRenders();
// Registered with the check runner once.
void registerTourChecks();

} // namespace PreviewRenderer
