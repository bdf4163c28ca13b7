#pragma once
// The checks of the local models, the settings record and the transcript rows: which summary models the model
// scan accepts and how found models read, the preferred speech-to-text variants, where the search model and the
// search index live, the settings' defaults and older records, the update e-mail address rules, comma-only
// transcript text, the folding of search hits into rows, the choice of speech engine, the on-device model order
// and the side labels of transcript lines. Everything is built in memory; nothing is stored.
//
// Thread rule: main thread only.
namespace PreviewRenderer {
// Registered with the check runner once.
void registerSettingsChecks();
} // namespace PreviewRenderer
