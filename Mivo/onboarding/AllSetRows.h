#pragma once
// The all-set card's on-device models: which ones it lists, the row each shows, and the downloads the card
// starts by itself when it comes on screen.
//
//     const QVariantList rows = AllSetRows::rows(setup);   // {id, title, line, kind, text, fraction, since, ...}
//     AllSetRows::startNeeded(setup);                      // requests speech, summaries and Whisper when missing
//
// Thread rule: main thread only (the model setup's).
#include "services/OnDeviceModels.h"

#include <QVariantList>
#include <vector>

class ModelSetup;

namespace AllSetRows {

// The models still worth downloading: not ready, not unavailable, and speech only where its assets can be had.
[[nodiscard]] std::vector<OnDeviceModel> models(const ModelSetup& setup);
// One map a model of `models`: {id, title, line, kind, text, fraction, since, notice, noticeAddress} (the terms
// the model comes under, where it has any).
[[nodiscard]] QVariantList rows(const ModelSetup& setup);
// Adds speech, summaries and Whisper to the requested models where missing, and continues the set-up when it
// added any.
void startNeeded(ModelSetup& setup);

} // namespace AllSetRows
