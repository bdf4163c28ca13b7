#pragma once
#include "capture/CaptureRecovery.h"
#include "capture/CaptureState.h"
#include "services/Navigation.h"

#include <QString>
#include <optional>
#include <variant>

// The value types of the sidebar's call card and of capture recovery, and the status text of a busy capture.
// Plain values; any thread.

// The call or recording card of the sidebar. Built by the capture code; compared field by field.
struct MeetingActivity {
    enum class Phase { detected, preparing, recording, paused, saving, saved, attention };

    struct OpenMeeting {
        QString key;
        WorkspaceTab tab = WorkspaceTab::Overview;
        bool operator==(const OpenMeeting&) const = default;
    };
    struct Record { bool operator==(const Record&) const = default; };
    struct AllowScreenRecording { bool operator==(const AllowScreenRecording&) const = default; };
    struct AllowMicrophone { bool operator==(const AllowMicrophone&) const = default; };
    struct Reopen { bool operator==(const Reopen&) const = default; };
    struct Retry { bool operator==(const Retry&) const = default; };
    // Equal when the same case and, for openMeeting, the same key and tab.
    using Action = std::variant<OpenMeeting, Record, AllowScreenRecording, AllowMicrophone, Reopen, Retry>;

    Phase phase = Phase::detected;
    QString title;
    QString detail;
    std::optional<Action> action;

    bool operator==(const MeetingActivity&) const = default;
};

// The status text while the capture service cannot start a take: "Preparing transcription — 42%", "Starting…",
// "Finishing the last recording…", else "Busy".
[[nodiscard]] QString statusForBusyCapture(const CaptureState& state);
