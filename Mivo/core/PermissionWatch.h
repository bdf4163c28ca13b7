#pragma once
// The permissions service of the application model over the one Permissions watcher: the capture asks it
// whether the screen may be grabbed and for screen recording; the set-up surfaces read the watcher itself.
//
// Thread rule: main thread only.
#include "services/PermissionsWatching.h"
#include "onboarding/Permissions.h"

class PermissionWatch final : public PermissionsWatching {
public:
    PermissionWatch(std::unique_ptr<PermissionProbe> probe, UserDefaults& defaults, Permissions::Options options = {});
    // The desktop's probes, the standard user defaults, and a relaunch that first gives up this copy's
    // single-instance name so that the new copy becomes the running one.
    [[nodiscard]] static std::unique_ptr<PermissionWatch> standard();
    // The options `standard` uses (tests replace the launch and the quit, keeping the rest).
    [[nodiscard]] static Permissions::Options standardOptions();

    void start() override { m_permissions.start(); }
    void stop() override { m_permissions.stop(); }
    [[nodiscard]] bool mayCaptureScreen() const override
    {
        return m_permissions.state(Permissions::Kind::screenRecording) == Permissions::State::granted;
    }
    void requestScreenRecording() override { m_permissions.request(Permissions::Kind::screenRecording); }
    [[nodiscard]] Permissions* watcher() override { return &m_permissions; }
    void refresh() override { m_permissions.refresh(); }
    void screenRecordingStale() override { m_permissions.markScreenRecordingStale(); }

private:
    Permissions m_permissions;
};
