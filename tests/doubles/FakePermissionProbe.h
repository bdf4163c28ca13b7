#pragma once
// A desktop whose permission answers the test sets: each kind's grant, the screen probe's outcome, whether the
// desktop asks for the screen at the first recording, and what switching accessibility on does. Counts the reads and requests. Shared with the watcher (a shared state), so
// a test keeps changing the answers after handing the probe over.
//
// Thread rule: the watcher reads it under its own lock; tests write it between the watcher's calls.
#include "platform/PermissionProbe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct FakePermissionAnswers {
    DesktopGrant calendar = DesktopGrant::needed;
    DesktopGrant screenRecording = DesktopGrant::needed;
    DesktopGrant microphone = DesktopGrant::needed;
    DesktopGrant accessibility = DesktopGrant::needed;
    DesktopGrant contacts = DesktopGrant::needed;
    ScreenProbe screen;
    // The desktop asks for the screen at the first recording (a Wayland desktop's ScreenCast portal).
    bool screenAskedAtRecording = false;
    // The screen-recording answer from the probe on (the desktop changed its mind while being asked).
    std::optional<DesktopGrant> screenAfterProbe;
    // What turning accessibility on leaves: granted when true.
    bool accessibilityTurnsOn = true;
    // Runs before each microphone answer, on the reading thread (a sound server that is slow to answer).
    std::function<void()> beforeMicrophone;
    std::atomic<int> reads{0};
    std::atomic<int> accessibilityRequests{0};

    void all(DesktopGrant g) { calendar = screenRecording = microphone = accessibility = contacts = g; }
};

class FakePermissionProbe final : public PermissionProbe {
public:
    explicit FakePermissionProbe(std::shared_ptr<FakePermissionAnswers> answers) : m_a(std::move(answers)) {}
    DesktopGrant calendar() override { return (++m_a->reads, m_a->calendar); }
    DesktopGrant screenRecording() override { return m_a->screenRecording; }
    DesktopGrant microphone() override
    {
        if (m_a->beforeMicrophone)
            m_a->beforeMicrophone();
        return m_a->microphone;
    }
    DesktopGrant accessibility() override { return m_a->accessibility; }
    DesktopGrant contacts() override { return m_a->contacts; }
    ScreenProbe probeScreen() override
    {
        if (m_a->screenAfterProbe)
            m_a->screenRecording = *m_a->screenAfterProbe;
        return m_a->screen;
    }
    bool screenAskedAtRecording() override { return m_a->screenAskedAtRecording; }
    bool turnOnAccessibility() override
    {
        ++m_a->accessibilityRequests;
        if (m_a->accessibilityTurnsOn)
            m_a->accessibility = DesktopGrant::granted;
        return m_a->accessibilityTurnsOn;
    }

private:
    std::shared_ptr<FakePermissionAnswers> m_a;
};
