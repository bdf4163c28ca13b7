#pragma once
// What the user can do after the last capture problem: a start that failed with its message, a take the system
// interrupted (saved under a meeting), or the screen permission to grant. Plain value; any thread.
#include <QString>
#include <variant>

// Equal when the same case with equal payloads.
struct CaptureRecovery {
    struct StartFailed {
        QString message;
        bool operator==(const StartFailed&) const = default;
    };
    struct Interrupted {
        QString meetingKey;
        QString detail;
        bool operator==(const Interrupted&) const = default;
    };
    struct ScreenRecording { bool operator==(const ScreenRecording&) const = default; };

    std::variant<StartFailed, Interrupted, ScreenRecording> value;

    [[nodiscard]] static CaptureRecovery startFailed(QString message) { return {StartFailed{std::move(message)}}; }
    [[nodiscard]] static CaptureRecovery interrupted(QString key, QString detail)
    {
        return {Interrupted{std::move(key), std::move(detail)}};
    }
    [[nodiscard]] static CaptureRecovery screenRecording() { return {ScreenRecording{}}; }
    bool operator==(const CaptureRecovery&) const = default;
};
