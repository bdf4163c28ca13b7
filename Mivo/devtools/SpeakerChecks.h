#pragma once
// The speaker naming checks of the preview run: how page names reach voices, how the floor holder is followed
// and given to lines, when a line splits, echo against the user's own speech, who counts as the user, which tiles
// are visible, which label lists are accepted, sound captions and self-introductions. Every value is built in
// memory; nothing touches the library.
//
// Thread rule: main thread only.
namespace SpeakerChecks {
// Registers the group right after the crash and freeze report checks.
void registerGroup();
void run();
} // namespace SpeakerChecks
