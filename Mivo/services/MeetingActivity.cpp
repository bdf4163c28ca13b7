#include "services/MeetingActivity.h"

#include <cmath>

QString statusForBusyCapture(const CaptureState& state)
{
    switch (state.kind()) {
    case CaptureState::Kind::downloadingModel: {
        // A whole percentage of the fraction done, as the model load reports it (clamped to 0…100).
        const double fraction = std::isfinite(state.progress()) ? state.progress() : 0.0;
        const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
        return QStringLiteral("Preparing transcription — %1%").arg(percent);
    }
    case CaptureState::Kind::preparing: return QStringLiteral("Starting…");
    case CaptureState::Kind::stopping:
    case CaptureState::Kind::processing: return QStringLiteral("Finishing the last recording…");
    default: break;
    }
    return QStringLiteral("Busy");
}
