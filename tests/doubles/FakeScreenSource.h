#pragma once
// Test double of the window system: monitors and windows set by hand; frames pushed by the test. Shares are
// answered at once, or, held, when the test answers them (a desktop's chooser left open).
//
// Thread rule: main thread only; a grab delivers on whichever thread the test calls `deliver` from.
#include "doubles/FailNext.h"
#include "platform/ScreenSource.h"

#include <memory>
#include <vector>

class FakeScreenSource final : public ScreenSource {
public:
    struct FakeGrab;
    [[nodiscard]] std::vector<ScreenMonitor> monitors() override { return m_monitors; }
    [[nodiscard]] std::vector<ScreenWindow> windows() override { return m_windows; }
    [[nodiscard]] std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) override;

    void setMonitors(std::vector<ScreenMonitor> monitors) { m_monitors = std::move(monitors); }
    void setWindows(std::vector<ScreenWindow> windows) { m_windows = std::move(windows); }
    void failNextGrabs(int count, QString message = QStringLiteral("Couldn't grab the screen."));
    // The next `count` grabs are refused by the user (the desktop's chooser dismissed): ScreenGrabRefused.
    void refuseNextGrabs(int count) { m_refuseNext = count; }
    void share(const ScreenGrabOptions& options, std::function<void(const ScreenShare&)> done) override;
    void withdrawShare() override;
    // While held, a share waits until answerShare; a refused or failed answer is what the next grab throws.
    void holdShares(bool hold) { m_holdShares = hold; }
    void answerShare(ScreenShare answer = {});
    [[nodiscard]] bool shareWaiting() const { return bool(m_waitingShare); }
    [[nodiscard]] int sharesAsked() const { return m_sharesAsked; }
    [[nodiscard]] int sharesWithdrawn() const { return m_sharesWithdrawn; }
    [[nodiscard]] std::vector<FakeGrab*> grabs() const { return m_grabs; }
    [[nodiscard]] int grabsOpened() const { return m_opened; }

    struct FakeGrab final : ScreenGrab {
        ScreenGrabOptions options;
        ScreenGrabCallbacks callbacks;
        FakeScreenSource* source = nullptr;
        std::uint64_t delivered = 0;
        ~FakeGrab() override;
        [[nodiscard]] std::uint64_t framesDelivered() const override { return delivered; }
        [[nodiscard]] std::uint64_t framesLate() const override { return 0; }
        // Delivers one grey frame of the grab's size stamped `ptsNs`.
        void deliver(std::int64_t ptsNs);
        void fail(const QString& reason) { if (callbacks.onFailure) callbacks.onFailure(reason); }
        // The user ends the sharing on the desktop.
        void stopByUser(const QString& reason)
        {
            if (callbacks.onStoppedByUser)
                callbacks.onStoppedByUser(reason);
            else
                fail(reason);
        }
    };

private:
    std::vector<ScreenMonitor> m_monitors{{1, QStringLiteral("FAKE-1"), 0, 0, 1920, 1080, true}};
    std::vector<ScreenWindow> m_windows;
    std::vector<FakeGrab*> m_grabs;
    FailNext m_failNext;
    int m_refuseNext = 0;
    int m_opened = 0;
    bool m_holdShares = false;
    std::function<void(const ScreenShare&)> m_waitingShare;
    int m_sharesAsked = 0;
    int m_sharesWithdrawn = 0;
};
