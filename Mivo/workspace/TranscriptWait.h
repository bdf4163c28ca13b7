#pragma once
// What a meeting's page says of a take recorded while no speech model was on this computer: its transcript is
// written from the movie once Whisper is here, and the page says how far Whisper is and offers its download. The
// Recording tab shows it under the player, the Summary tab in place of "no transcript".
//
// Thread rule: any thread (it only reads the values it is given).
#include "services/OnDeviceModels.h"

#include <QString>
#include <optional>

struct TranscriptWait {
    QString title;
    QString detail;
    QString action; // the button that downloads Whisper; empty when there is nothing to press
    bool operator==(const TranscriptWait&) const = default;
};

// None unless the meeting's take waits; `whisper` is the Whisper row's state of the model setup.
[[nodiscard]] std::optional<TranscriptWait> transcriptWait(bool takeWaits, const ModelRowState& whisper);
