#pragma once
// The self-checks of the spoken-language vote, the transcript-language list and settings, and the settings
// record's defaults.
//
// Thread rule: main thread only.
namespace PreviewRenderer {
// The language vote and transcript language; the defaults of a new settings record (they run before the
// recall checks).
void registerLanguageChecks();
// The teleprompter's text size default (after the recall checks) and a stored record of a single key (after
// Home and the calendar).
void registerLaterSettingsChecks();
} // namespace PreviewRenderer
