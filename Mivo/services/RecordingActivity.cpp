/*
 * Picks one activity card from a snapshot of inputs by testing conditions in order of precedence;
 * the first match returns. Starting and recovery are handled ahead of the switch over the capture
 * state, and within a state the notices are ranked the same way. Nothing is remembered between
 * calls, so the order of the tests is the whole policy, and moving one changes which card wins.
 */
#include "services/RecordingActivity.h"

namespace RecordingActivity {

namespace {
// The cast cuts off the fraction instead of rounding: 0.996 shows as 99, so 100 appears only once
// progress reaches 1.
QString percent(double progress) { return QString::number(static_cast<int>(progress * 100)); }
} // namespace

std::optional<MeetingActivity> resolve(const Inputs& in)
{
    using Phase = MeetingActivity::Phase;
    using K = CaptureState::Kind;
    const QString preparingTitle = in.notesOnly ? QStringLiteral("Preparing live notes") : QStringLiteral("Preparing recording");
    auto card = [](Phase phase, QString title, QString detail, std::optional<MeetingActivity::Action> action = std::nullopt) {
        return MeetingActivity{phase, std::move(title), std::move(detail), std::move(action)};
    };
    // Retrying is offered only while a call is detected; without one, the cards that use this
    // carry no action.
    const std::optional<MeetingActivity::Action> retryIfCall =
        in.call ? std::optional<MeetingActivity::Action>(MeetingActivity::Retry{}) : std::nullopt;

    if (in.isStarting) {
        // While starting, a model download is shown under the preparing title; the same state
        // without the starting flag gets its own title in the switch below.
        if (in.captureState.kind() == K::downloadingModel)
            return card(Phase::preparing, preparingTitle,
                        QStringLiteral("Preparing speech model · ") + percent(in.captureState.progress()) + QLatin1Char('%'));
        return card(Phase::preparing, preparingTitle, in.meetingTitle);
    }
    if (in.recovery) {
        if (const auto* f = std::get_if<CaptureRecovery::StartFailed>(&in.recovery->value))
            return card(Phase::attention, QStringLiteral("Recording didn't start"), f->message, retryIfCall);
        if (const auto* i = std::get_if<CaptureRecovery::Interrupted>(&in.recovery->value))
            return card(Phase::attention, QStringLiteral("Recording stopped"), i->detail,
                        MeetingActivity::OpenMeeting{i->meetingKey, WorkspaceTab::Recording});
        // Any recovery that is neither a failed start nor an interruption ends up here as a screen
        // access problem. The relaunch flag then decides between reopening and allowing access;
        // without a recovery it has no effect.
        if (in.screenNeedsRelaunch)
            return card(Phase::attention, QStringLiteral("Reopen Mivo to record"),
                        QStringLiteral("The desktop has applied the permission."), MeetingActivity::Reopen{});
        return card(Phase::attention, QStringLiteral("Screen access needed"),
                    QStringLiteral("Allow it once, then Mivo can record calls."), MeetingActivity::AllowScreenRecording{});
    }
    switch (in.captureState.kind()) {
    case K::downloadingModel:
        return card(Phase::preparing, QStringLiteral("Preparing speech model"),
                    percent(in.captureState.progress()) + QStringLiteral("% · ") + in.meetingTitle);
    case K::failed:
        return card(Phase::attention, QStringLiteral("Recording stopped"), in.captureState.message(), retryIfCall);
    case K::idle:
        // A just saved take hides a detected call: with both set, the saved card shows until
        // `justSavedKey` is empty.
        if (in.justSavedKey)
            return card(Phase::saved, in.notesOnly ? QStringLiteral("Live notes saved") : QStringLiteral("Recording saved"),
                        in.meetingTitle, MeetingActivity::OpenMeeting{*in.justSavedKey, WorkspaceTab::Recording});
        // Automatic recording changes only the detail: for a platform "Zoom" it reads "Recording
        // is off · Zoom" with it on, and "Zoom" with it off.
        if (in.call)
            return card(Phase::detected, QStringLiteral("Call detected"),
                        in.autoRecord ? QStringLiteral("Recording is off · ") + in.call->platform : in.call->platform,
                        MeetingActivity::Record{});
        return std::nullopt;
    case K::preparing: return card(Phase::preparing, preparingTitle, in.meetingTitle);
    case K::recording:
    case K::paused: {
        const bool paused = in.captureState.kind() == K::paused;
        const QString title = paused ? QStringLiteral("Paused") : in.notesOnly ? QStringLiteral("Live notes") : QStringLiteral("Recording");
        const Phase phase = paused ? Phase::paused : Phase::recording;
        // Only one notice fits a card, and the microphone comes first: with the screen limited
        // too, just the microphone is mentioned. Its action also takes the place of opening the
        // meeting.
        if (in.microphoneLimited)
            return card(phase, title, in.elapsed + QStringLiteral(" · Your microphone is off"), MeetingActivity::AllowMicrophone{});
        const auto open = in.meetingKey ? std::optional<MeetingActivity::Action>(
                                              MeetingActivity::OpenMeeting{*in.meetingKey, WorkspaceTab::Recording})
                                        : std::nullopt;
        // Live notes skip the screen notice, so a model still awaited can be mentioned instead.
        if (in.screenLimited && !in.notesOnly)
            return card(phase, title, in.elapsed + QStringLiteral(" · The screen isn't recorded"), open);
        if (in.transcriptWaitsForModel)
            return card(phase, title, in.elapsed + QStringLiteral(" · The transcript is written when the speech model is ready"), open);
        return card(phase, title, in.elapsed + QStringLiteral(" · ") + in.meetingTitle, open);
    }
    case K::stopping:
    case K::processing: return card(Phase::saving, QStringLiteral("Saving recording"), in.meetingTitle);
    }
    // Reached only if the kind matches none of the cases above, since each of them returns.
    return std::nullopt;
}

} // namespace RecordingActivity
