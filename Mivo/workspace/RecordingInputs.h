#pragma once
// What the Recording tab reads and calls beyond the page's other services (the capture with its live transcript
// and redos, the navigation's search sheet and pending seek, the settings, the detected call): speaker naming,
// the screen permission, what the movie's actions delete through and show the movie in, and the playback seam.
// Part of the meeting page's inputs (Workspace::Inputs::recording); none of it is owned, all of it outlives the
// page. A missing service reads as "nothing" (no transcript, no voices, the screen granted) and a missing
// operation does nothing. Starting a take is the page's `recordingWanted` signal, which the application answers.
//
// Thread rule: main thread only.
#include <functional>

class FileManager;
class PermissionsWatching;
class PlaybackModel;
class QObject;
class QString;
class RecordingEdits;
class SpeakerNaming;

struct RecordingInputs {
    // The meetings' stored transcripts and voices, naming voices and lines, finding speakers; the tab reads again
    // when it reports finding, a rewritten transcript or written content.
    SpeakerNaming* speakers = nullptr;
    // The screen capture permission through the permission watcher (a stand-in has none: the screen reads as
    // granted); the tab reads again when the watcher changes.
    PermissionsWatching* permissions = nullptr;
    // The movie's actions: deleting the video with its undo offer, and showing the movie in the file manager.
    RecordingEdits* edits = nullptr;
    FileManager* files = nullptr;
    // Makes the playback model of a movie file (tests: over a test double). Empty: PlaybackModel::load.
    std::function<PlaybackModel*(const QString& path, QObject* parent)> makePlayback;
};
