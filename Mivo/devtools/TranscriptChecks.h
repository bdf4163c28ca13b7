#pragma once
// The self-checks of the transcript's rules: the language vote and the transcript languages, the redo without a
// recording, the call's voices and names with automatic titles and the result fold, and the defaults, the saved
// transcript and the capture card's states. Registered in the run's order (see CheckRunner.h).
//
// Thread rule: main thread only.
namespace PreviewRenderer {

// The groups that come before the checks of the same steps registered after them.
void registerTranscriptChecks();
// The prompter's text size after the recall rows, and the run's last check.
void registerTranscriptClosingChecks();

} // namespace PreviewRenderer
