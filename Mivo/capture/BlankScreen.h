#pragma once
#include "platform/ScreenSource.h"

// The picture of a take whose screen the user refused to share: one dark frame a second of the asked size, so the
// movie still has the picture track its timeline starts from and keeps the call audio and the microphone beside it.
// It grabs nothing and is never refused. It lists no monitors or windows of its own: the real source does that.
//
// Thread rule: main thread only; each grab delivers on a thread of its own.
class BlankScreenSource final : public ScreenSource {
public:
    [[nodiscard]] std::vector<ScreenMonitor> monitors() override { return {}; }
    [[nodiscard]] std::vector<ScreenWindow> windows() override { return {}; }
    [[nodiscard]] std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) override;
};
