#pragma once
// The activity card of the current moment (a detected call, a take being prepared, recorded or saved, a capture
// problem), decided from plain inputs. Thread rule: any thread; pure functions.
#include "capture/CaptureState.h"
#include "services/MeetingActivity.h"
#include "capture/CaptureRecovery.h"
#include "capture/DetectedCall.h"

#include <QString>
#include <optional>
#include <vector>

namespace RecordingActivity {

struct Inputs {
    CaptureState captureState;
    bool isStarting = false;
    std::optional<DetectedCall> call;
    QString meetingTitle;
    std::optional<QString> meetingKey;
    QString elapsed;
    bool notesOnly = false;
    bool microphoneLimited = false;
    bool screenLimited = false;
    bool transcriptWaitsForModel = false;
    std::optional<QString> justSavedKey;
    std::optional<CaptureRecovery> recovery;
    bool autoRecord = false;
    bool screenNeedsRelaunch = false;
};

// The card, or none when there is nothing to show. The starting flag wins over a recovery, a recovery over the
// capture state.
[[nodiscard]] std::optional<MeetingActivity> resolve(const Inputs& in);

} // namespace RecordingActivity
