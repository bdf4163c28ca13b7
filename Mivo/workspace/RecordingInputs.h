#pragma once
// What the Recording tab reads of the application beyond the page's services (the capture with its live
// transcript and redos, the navigation's search sheet and pending seek, the settings, the detected call): the
// meeting's stored transcript, the screen permission, starting a take, the movie's actions and speaker naming. Part of the meeting page's inputs (Workspace::Inputs::recording); the application model wires them. A
// missing function reads as "nothing" and a missing operation does nothing.
//
// Thread rule: main thread only.
#include "library/TranscriptLine.h"
#include "speakers/VoiceRecords.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Meeting;
class Person;
class PlaybackModel;
class QObject;
class RecordingActions;

struct RecordingInputs {
    // The meeting's stored transcript (read through the model's cache) and the running take's live lines.
    std::function<std::vector<TranscriptLine>(Meeting*)> transcript;
    // The screen capture permission: "granted", "needed" or "denied", and whether it waits for a relaunch.
    std::function<QString()> screenPermission;
    std::function<bool()> screenNeedsRelaunch;

    // Starts a take of the meeting (the application ties it to the call detected now).
    std::function<void(Meeting*)> startRecording;
    std::function<void()> requestScreenPermission;
    std::function<void()> relaunch;

    // Makes the playback model of a movie file (tests: over a test double). Empty: PlaybackModel::load.
    std::function<PlaybackModel*(const QString& path, QObject* parent)> makePlayback;
    // The movie's actions (save a copy, delete the video, show in Files), owned by `parent`.
    std::function<RecordingActions*(Meeting*, QObject* parent)> actions;

    // Speaker naming.
    std::function<std::optional<std::vector<SpeakerNames::Voice>>(Meeting*)> voices;
    std::function<bool(Meeting*)> mightHaveSeveralSpeakers;
    std::function<std::vector<Person*>(Meeting*)> voiceCandidates;
    std::function<void(Meeting*, int voice, Person* person)> nameVoice;
    // Answers whether the transcript was written (a failed save keeps the old names).
    std::function<bool(Meeting*, const TranscriptLine&, const QString& name, bool allLines)> renameSpeaker;
    std::function<void(Meeting*)> findSpeakers;
    std::function<bool(const QString& key)> findingSpeakers;
    std::function<bool()> speakerModelsReady;
};
